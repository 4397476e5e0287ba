// Keys that wait for the hash table behind the keys that follow them, so
// that lookups no longer wait for memory one after another: a key's slot is
// asked for as it comes, the entry that slot names a few keys later, and the
// key is looked up a few keys after that, when both have arrived. Keys are
// looked up in the order they came. Only keys held in an entry wait (their
// titles are never stored), and only in a tree too large for the core's
// own cache, where waiting pays.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "aggregation_tree.h"

// From this many entries on, a tree's entries and slots no longer stay in
// the core's own cache.
inline constexpr std::uint32_t WAITING_FROM_ENTRIES = 8192;

struct WaitingKey {
    EntryKey key;
    PlacedKey placed;
    float amount;
    std::uint32_t note;  // the caller's own, handed back with the entry
};

// A ring, oldest first.
struct WaitingKeys {
    static constexpr std::size_t RING = 16;        // a power of two: the index is masked
    static constexpr std::size_t ENTRY_AHEAD = 8;  // keys between asking for the slot and for the entry
    std::array<WaitingKey, RING> ring{};
    std::size_t first = 0;
    std::size_t count = 0;
};
static_assert(std::has_single_bit(WaitingKeys::RING) && WaitingKeys::ENTRY_AHEAD < WaitingKeys::RING);

// Whether any key may wait for the tree's table.
inline bool waiting_pays(const AggregationTree& tree)
{
    return tree.entries.count >= WAITING_FROM_ENTRIES;
}

// Whether a key of this shape may wait for the tree's table.
inline bool may_wait(const AggregationTree& tree, std::uint32_t shape)
{
    return shape != STORED_SHAPE && waiting_pays(tree);
}

inline WaitingKey& waiting_key(WaitingKeys& waiting, std::size_t index)
{
    return waiting.ring[(waiting.first + index) & (WaitingKeys::RING - 1)];
}

// Looks up the oldest key; `taken(note, entry number, amount)` follows.
template <typename Taken>
void take_oldest(AggregationTree& tree, WaitingKeys& waiting, Taken&& taken)
{
    const WaitingKey& oldest = waiting_key(waiting, 0);
    RecordTitle title;
    std::uint32_t entry = insert_placed(tree, oldest.key, oldest.placed, oldest.amount, title);
    waiting.first = (waiting.first + 1) & (WaitingKeys::RING - 1);
    --waiting.count;
    taken(oldest.note, entry, oldest.amount);
}

// Looks up every waiting key, asking first for the entries not yet asked for.
template <typename Taken>
void take_waiting(AggregationTree& tree, WaitingKeys& waiting, Taken&& taken)
{
    std::size_t asked = waiting.count > WaitingKeys::ENTRY_AHEAD ? waiting.count - WaitingKeys::ENTRY_AHEAD : 0;
    for (std::size_t i = asked; i < waiting.count; ++i)
        prefetch_entry(tree, waiting_key(waiting, i).placed);
    while (waiting.count != 0)
        take_oldest(tree, waiting, taken);
}

// The key waits, given its shape (may_wait) and the title whose digest is
// worked out once for all keys of that title; the oldest is looked up once
// the ring is full.
template <typename Taken>
void add_waiting(AggregationTree& tree, WaitingKeys& waiting, const EntryKey& key, std::uint32_t shape,
                 RecordTitle& title, float amount, std::uint32_t note, Taken&& taken)
{
    WaitingKey& added = waiting_key(waiting, waiting.count++);
    added = WaitingKey{key, place_key(tree, key, shape, title), amount, note};
    if (waiting.count > WaitingKeys::ENTRY_AHEAD)
        prefetch_entry(tree, waiting_key(waiting, waiting.count - 1 - WaitingKeys::ENTRY_AHEAD).placed);
    if (waiting.count == WaitingKeys::RING)
        take_oldest(tree, waiting, taken);
}
