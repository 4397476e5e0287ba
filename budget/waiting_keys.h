// Keys that wait for the hash table in a batch, so that lookups no longer
// wait for memory one after another: each key's slot is asked for as it
// comes, and once the batch is full, or must be emptied, the entries those
// slots name are asked for all together, then the keys are looked up in
// the order they came. Only keys held in an entry wait (their titles are
// never stored), and their texts are padded (entry_lookup.h): in the block
// being scanned, or held in an entry. However small the table, a process
// beside this one on the same core may have pushed it out of the core's
// cache, and waiting costs less than one such miss per item.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "aggregation_tree.h"
#include "entry_lookup.h"

struct WaitingKey {
    EntryKey key;
    PlacedKey placed;
    float amount;
    std::uint32_t note;  // the caller's own, handed back with the entry
};

// In the order they came.
struct WaitingKeys {
    static constexpr std::size_t MOST = 64;
    std::array<WaitingKey, MOST> keys{};
    std::size_t count = 0;
};

// Whether a key of this shape may wait.
inline bool may_wait(std::uint32_t shape)
{
    return shape != STORED_SHAPE;
}

// Looks up every waiting key, in order; `taken(note, entry number, amount)`
// follows each.
template <typename Taken>
void take_waiting(AggregationTree& tree, WaitingKeys& waiting, Taken&& taken)
{
    for (std::size_t i = 0; i < waiting.count; ++i)
        prefetch_entry(tree, waiting.keys[i].placed);
    for (std::size_t i = 0; i < waiting.count; ++i) {
        const WaitingKey& key = waiting.keys[i];
        taken(key.note, insert_placed(tree, key.key, key.placed, key.amount), key.amount);
    }
    waiting.count = 0;
}

// The key waits, given its shape (may_wait) and the title whose digest is
// worked out once for all keys of that title; a full batch is looked up.
template <typename Taken>
void add_waiting(AggregationTree& tree, WaitingKeys& waiting, const EntryKey& key, std::uint32_t shape,
                 RecordTitle& title, float amount, std::uint32_t note, Taken&& taken)
{
    WaitingKey& added = waiting.keys[waiting.count++];
    added.key = key;
    added.placed = place_key(tree, key, shape, title);
    added.amount = amount;
    added.note = note;
    if (waiting.count == WaitingKeys::MOST)
        take_waiting(tree, waiting, taken);
}
