// The hash table by which the aggregation tree finds an item's entry from
// its key while the files are scanned: linear probing on a seeded fast
// digest, rebuilt on SipHash should probes grow long, with the insertion of
// new entries it serves.
#include "entry_table.h"

#include <bit>
#include <cassert>
#include <chrono>
#include <cstring>
#include <new>

#include "aggregation_tree.h"
#include "entry_lookup.h"
#include "exit_status.h"
#include "siphash.h"
#include "system.h"

// Keys for both digests from the system's random source; should it fail,
// from what differs between runs anyway (the time, where the program's
// memory lies), which still keeps a file made in advance from knowing them.
static void key_table(KeyPlacement& hash)
{
    std::uint64_t words[3];
    if (!random_bytes(reinterpret_cast<unsigned char*>(words), sizeof words)) {
        std::uint64_t time = static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        std::uint64_t place = reinterpret_cast<std::uintptr_t>(&hash);
        words[0] = time * 0x9E3779B97F4A7C15 ^ place;
        words[1] = place * 0xC2B2AE3D27D4EB4F ^ time;
        words[2] = words[0] * 0x165667B19E3779F9 ^ words[1];
    }
    hash.seed = words[0];
    hash.strong_key[0] = words[1];
    hash.strong_key[1] = words[2];
    hash.keyed = true;
}

static std::uint64_t strong_title_digest(const KeyPlacement& hash, std::string_view title)
{
    SipState state = sip_start(hash.strong_key[0], hash.strong_key[1]);
    sip_bytes(state, title);
    return sip_finish(state);
}

// The lengths come first, so that the stream of label and class bytes tells
// every key from every other.
static std::uint64_t strong_digest(const KeyPlacement& hash, const EntryKey& key,
                                   std::uint64_t title_digest)
{
    SipState state = sip_start(hash.strong_key[0], hash.strong_key[1]);
    sip_word(state, key.label.size());
    sip_word(state, key.class_text.size());
    sip_word(state, title_digest);
    sip_bytes(state, key.label);
    sip_bytes(state, key.class_text);
    return sip_finish(state);
}

// `padded`: the key's texts are (entry_lookup.h).
template <bool padded = false>
static std::uint64_t title_digest(const KeyPlacement& hash, std::string_view title)
{
    return hash.strong ? strong_title_digest(hash, title) : fast_title_digest<padded>(hash, title);
}

template <bool padded = false>
[[gnu::always_inline]] inline static std::uint64_t key_digest(const KeyPlacement& hash, const EntryKey& key,
                                                               std::uint64_t title_part)
{
    return hash.strong ? strong_digest(hash, key, title_part) : fast_digest<padded>(key, title_part);
}

std::uint64_t table_digest(const KeyPlacement& hash, const EntryKey& key)
{
    return key_digest(hash, key, title_digest(hash, key.title));
}

// The title's digest for the digest the table uses now, worked out once.
template <bool padded = false>
static std::uint64_t digest_of_title(const KeyPlacement& hash, RecordTitle& title, std::string_view text)
{
    if (!title.digested || title.strong != hash.strong) {
        title.digest = title_digest<padded>(hash, text);
        title.strong = hash.strong;
        title.digested = true;
    }
    return title.digest;
}

// With a digest that spreads keys, a lookup in a table at most half full
// looks at two slots on average and practically never at more than a few
// dozen. Far more than that, in one lookup or on average, means the fast
// digest is being defeated.
static constexpr std::uint64_t LONGEST_PROBE = 128;
static constexpr std::uint64_t PROBE_ALLOWANCE = 4096;

// Only a lookup that looks at more slots than the average allows can tell,
// which keeps the check off the usual path.
static bool probing_too_long(const KeyPlacement& hash, std::uint64_t probes)
{
    return probes > MOST_PROBES_PER_LOOKUP && !hash.strong
        && (probes > LONGEST_PROBE
            || hash.probes > MOST_PROBES_PER_LOOKUP * hash.lookups + PROBE_ALLOWANCE);
}

static std::uint64_t filled_slot(std::uint64_t digest, std::uint32_t number)
{
    return tag_of(digest) << 32 | number;
}

// The slot that holds the entry with this key, or the free slot where it
// belongs (linear probing in a table kept at most half full).
// @return none when the fast digest probes too long for it.
[[gnu::always_inline]] inline static std::uint64_t* slot_for(AggregationTree& tree, const EntryKey& key,
                                                             std::uint32_t shape, std::uint64_t digest)
{
    assert(std::has_single_bit(tree.slots.size()) && "the mask picks a slot only in a power-of-two table");
    std::size_t mask = tree.slots.size() - 1;
    std::uint64_t tag = tag_of(digest);
    ++tree.placement.lookups;
    std::uint64_t probes = 1;
    for (std::size_t i = digest & mask;; i = (i + 1) & mask, ++probes) {
        std::uint64_t& slot = tree.slots[i];
        if (slot == FREE_SLOT || (tag_of(slot) == tag && has_key(tree.entries[entry_in(slot)], key, shape))) {
            tree.placement.probes += probes;
            return probing_too_long(tree.placement, probes) ? nullptr : &slot;
        }
    }
}

static constexpr std::size_t FIRST_TABLE_SIZE = 1024;

// Places every entry anew in a table of the given size, on the strong digest
// once the fast one has probed too long. The entries of one record follow
// each other and share their stored title, so its digest is reused.
static void build_table(AggregationTree& tree, std::size_t size)
{
    for (;;) {
        tree.slots.assign(size, FREE_SLOT);
        tree.placement.lookups = tree.placement.probes = 0;
        RecordTitle title;
        std::string_view last_title;
        std::uint32_t number = 0;
        for (; number < tree.entries.size(); ++number) {
            EntryKey key = key_of(tree.entries[number]);
            if (number == 0 || !same_text(key.title, last_title)) {
                title = RecordTitle{};
                last_title = key.title;
            }
            // Texts held in an entry are padded.
            std::uint32_t shape = shape_of(key);
            std::uint64_t digest = shape != STORED_SHAPE
                ? key_digest<true>(tree.placement, key, digest_of_title<true>(tree.placement, title, key.title))
                : key_digest(tree.placement, key, digest_of_title(tree.placement, title, key.title));
            std::uint64_t* slot = slot_for(tree, key, shape, digest);
            if (slot == nullptr)
                break;
            *slot = filled_slot(digest, number);
        }
        if (number == tree.entries.size())
            return;
        tree.placement.strong = true;
    }
}

// A slot for a key, with the key's digest that fills it.
struct FoundSlot {
    std::uint64_t* slot;
    std::uint64_t digest;
};

// Inlined into insert_entry, whose items have no time to wait.
[[gnu::always_inline]] inline static PlacedKey placed_key(AggregationTree& tree, const EntryKey& key,
                                                          std::uint32_t shape, RecordTitle& title)
{
    if (!tree.placement.keyed)
        key_table(tree.placement);
    PlacedKey placed{key_digest(tree.placement, key, digest_of_title(tree.placement, title, key.title)), shape,
                     tree.placement.strong};
    if (!tree.slots.empty())
        __builtin_prefetch(&first_slot(tree, placed));
    return placed;
}

PlacedKey place_any_key(AggregationTree& tree, const EntryKey& key, std::uint32_t shape, RecordTitle& title)
{
    return placed_key(tree, key, shape, title);
}

// The slot for the key, the table built or rebuilt on the strong digest first
// where that is needed. A digest worked out before the table changed its
// digest is worked out again. Inlined at both its calls: every new key and
// every key whose texts are stored is looked up here, and the call alone
// would cost it a few percent.
[[gnu::always_inline]] inline static FoundSlot find_slot(AggregationTree& tree, const EntryKey& key,
                                                         const PlacedKey& placed, RecordTitle& title)
{
    if (tree.slots.empty())
        build_table(tree, FIRST_TABLE_SIZE);
    auto digest = [&] { return key_digest(tree.placement, key, digest_of_title(tree.placement, title, key.title)); };
    std::uint64_t first = placed.strong == tree.placement.strong ? placed.digest : digest();
    if (std::uint64_t* slot = slot_for(tree, key, placed.shape, first))
        return {slot, first};
    tree.placement.strong = true;
    build_table(tree, tree.slots.size());
    std::uint64_t strong = digest();
    return {slot_for(tree, key, placed.shape, strong), strong};
}

// The key with every hash known.
static EntryKey with_hashes(EntryKey key)
{
    if (key.label_hash == UNKNOWN_HASH)
        key.label_hash = running_sum_hash(key.label);
    if (key.class_hash == UNKNOWN_HASH)
        key.class_hash = running_sum_hash(key.class_text);
    if (key.title_hash == UNKNOWN_HASH)
        key.title_hash = running_sum_hash(key.title);
    return key;
}

// A new entry holds its texts where they fit; otherwise it stores them,
// and the record's title once for all its entries.
static BudgetEntry new_entry(AggregationTree& tree, const EntryKey& key, float amount, RecordTitle& title)
{
    BudgetEntry entry{amount, key.label_hash, key.class_hash, key.title_hash, shape_of(key), {}};
    if (entry.shape != STORED_SHAPE) {
        char* held = entry.texts.held;
        for (std::string_view text : {key.label, key.class_text, key.title}) {
            if (!text.empty())
                std::memcpy(held, text.data(), text.size());
            held += text.size();
        }
        return entry;
    }
    if (!title.stored) {
        title.text = store_texts(tree.texts, key.title);
        title.stored = true;
    }
    entry.texts.stored = StoredTexts{store_texts(tree.texts, key.label, key.class_text), title.text,
                                     key.label.size(), key.class_text.size(), key.title.size()};
    return entry;
}

static void add_entry(AggregationTree& tree, const EntryKey& key, float amount, RecordTitle& title)
{
    if (tree.entries.size() >= NO_ENTRY - 1)
        throw std::bad_alloc();
    append_entry(tree.entries, new_entry(tree, key, amount, title));
}

[[gnu::always_inline]] inline static std::uint32_t insert_at(AggregationTree& tree, const EntryKey& key,
                                                             const PlacedKey& placed, float amount, RecordTitle& record)
{
    try {
        FoundSlot found = find_slot(tree, key, placed, record);
        if (*found.slot != FREE_SLOT) {
            std::uint32_t number = entry_in(*found.slot);
            BudgetEntry& equal = tree.entries[number];
            add_amount(equal, amount);
            if (equal.shape == STORED_SHAPE) {
                record.text = equal.texts.stored.title;
                record.stored = true;
            }
            return number;
        }
        // The table grows before the entry is added, so that memory that
        // runs out leaves the tree as it was.
        if ((tree.entries.size() + 1) * 2 > tree.slots.size()) {
            PlacedKey before{found.digest, placed.shape, tree.placement.strong};
            build_table(tree, tree.slots.size() * 2);
            found = find_slot(tree, key, before, record);
        }
        add_entry(tree, with_hashes(key), amount, record);
        assert(tree.entries.size() * 2 <= tree.slots.size() && "probing ends only in a table at most half full");
        auto number = static_cast<std::uint32_t>(tree.entries.size() - 1);
        *found.slot = filled_slot(found.digest, number);
        return number;
    } catch (const std::bad_alloc&) {
        fail(no_memory_status(tree, with_hashes(key)));
    }
}

std::uint32_t insert_any_placed(AggregationTree& tree, const EntryKey& key, const PlacedKey& placed, float amount)
{
    RecordTitle record;
    return insert_at(tree, key, placed, amount, record);
}

// Once the record's title is known to stand in the store, the key names
// those bytes, so that comparing titles is comparing where they stand.
std::uint32_t insert_entry(AggregationTree& tree, const EntryKey& key, float amount, RecordTitle* title)
{
    RecordTitle own;
    RecordTitle& record = title ? *title : own;
    if (!record.stored)
        return insert_at(tree, key, placed_key(tree, key, shape_of(key), record), amount, record);
    EntryKey stored_key = key;
    stored_key.title = std::string_view(record.text, key.title.size());
    return insert_at(tree, stored_key, placed_key(tree, stored_key, shape_of(stored_key), record), amount, record);
}

// The hash table is let go of before the report, whose order needs the
// entries alone.
void end_lookups(AggregationTree& tree)
{
    std::vector<std::uint64_t>().swap(tree.slots);
}
