// The aggregation tree: one entry per distinct (label, class, title), in an
// unbalanced binary tree whose order puts three small hashes before the texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "entry_table.h"
#include "exit_status.h"
#include "text_store.h"

// Running-sum hash of a text: each byte is added to a sum (modulo 65536),
// then the low 8 bits of the sum are XORed into the hash. It lies in 0 to 255.
// Only the low 8 bits of the sum reach the hash, and they are the same
// whether the sum runs modulo 65536 or in a wider number. Two bytes a turn
// halve the loop's own cost on these short texts. Inline: every new entry
// works out three.
inline std::int16_t running_sum_hash(std::string_view text)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    unsigned sum = 0;
    unsigned hash = 0;
    std::size_t i = 0;
    for (; i + 2 <= size; i += 2) {
        sum += bytes[i];
        hash ^= sum;
        sum += bytes[i + 1];
        hash ^= sum;
    }
    if (i < size)
        hash ^= sum + bytes[i];
    return static_cast<std::int16_t>(hash & 0xFF);
}

// A hash that the caller left to be worked out from its text.
inline constexpr std::int16_t UNKNOWN_HASH = -1;

// The key of an item: the hashes (compared as signed numbers), then the
// label, class and title texts (compared as unsigned bytes, a prefix lower).
struct EntryKey {
    std::int16_t label_hash = 0;
    std::int16_t class_hash = 0;
    std::int16_t title_hash = 0;
    std::string_view label;
    std::string_view class_text;
    std::string_view title;
};

// Negative, zero or positive as a is lower than, equal to or greater than b.
int compare_keys(const EntryKey& a, const EntryKey& b);

inline constexpr std::uint32_t NO_ENTRY = UINT32_MAX;
inline constexpr std::uint64_t FREE_SLOT = UINT64_MAX;

// Where the texts of an entry too long to be held in it stand in the
// tree's text store. The entries of one record share one stored title.
struct StoredTexts {
    const char* texts;  // the label, then the class, back to back
    const char* title;
    std::uint64_t label_length;
    std::uint64_t class_length;
    std::uint64_t title_length;
};

// The label, class and title of an entry back to back in it, when together
// they are no longer than this; otherwise the entry holds StoredTexts.
inline constexpr std::size_t HELD_TEXT_BYTES = 48;

// The lengths of texts held in an entry in one word, with a bit that tells
// it from STORED_SHAPE: the entry's texts are in the text store.
inline constexpr std::uint32_t STORED_SHAPE = 0;
inline constexpr std::uint32_t HELD_SHAPE_BIT = 1u << 24;

// The shape of an entry with these texts.
inline std::uint32_t shape_of(const EntryKey& key)
{
    std::size_t label = key.label.size(), class_text = key.class_text.size(), title = key.title.size();
    // Each length is no more than the three together: the sum cannot wrap.
    if ((label | class_text | title) > HELD_TEXT_BYTES || label + class_text + title > HELD_TEXT_BYTES)
        return STORED_SHAPE;
    return HELD_SHAPE_BIT | static_cast<std::uint32_t>(label | class_text << 8 | title << 16);
}

// An entry is one cache line: finding an item's entry by its key looks at
// nothing else where the texts are held in it, as short texts are. Telling
// entries apart never goes back to the data files.
struct alignas(64) BudgetEntry {
    float amount;  // the running total
    std::int16_t label_hash;
    std::int16_t class_hash;
    std::int16_t title_hash;
    std::uint32_t shape;
    union {
        char held[HELD_TEXT_BYTES];
        StoredTexts stored;
    } texts;
};
static_assert(sizeof(BudgetEntry) == 64, "an entry fills one cache line");

// The entries in order of first occurrence, in blocks that never move:
// growing never copies them, so it never needs room for them twice.
struct EntryList {
    static constexpr unsigned BLOCK_BITS = 12;
    // Each block ends in one entry more, never used, so that the texts held
    // in its last entry can be read in whole words (entry_lookup.h).
    static constexpr unsigned SPARE = 1;
    std::vector<std::unique_ptr<BudgetEntry[]>> blocks;
    std::uint32_t count = 0;

    BudgetEntry& operator[](std::uint32_t number)
    {
        return blocks[number >> BLOCK_BITS][number & ((1u << BLOCK_BITS) - 1)];
    }
    const BudgetEntry& operator[](std::uint32_t number) const
    {
        return blocks[number >> BLOCK_BITS][number & ((1u << BLOCK_BITS) - 1)];
    }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
};

// Adds an entry at the end. Throws std::bad_alloc when memory runs out.
void append_entry(EntryList& list, const BudgetEntry& entry);

// The tree is the one that inserting the distinct keys one by one, in the
// order of their first occurrence, builds: each new key goes to the left of
// a node whose key is smaller and to the right of one whose key is greater.
// Its shape depends on nothing but the keys and that order, so the entries
// are kept in order of first occurrence (the first is the root) and found by
// a hash table while the files are scanned; the links are worked out once,
// when the report needs them.
struct AggregationTree {
    EntryList entries;
    TextStore texts;
    // By key digest: an entry number in the low half, and in the high half
    // the digest's high half, which tells most other keys apart without a
    // look at their entries; FREE_SLOT: free.
    std::vector<std::uint64_t> slots;
    KeyPlacement placement;
};

// What is known of the title of the record being scanned: where the tree
// stores it, once an entry of the record has stored it or been found with
// it (the record's later entries share it), and its digest.
struct RecordTitle {
    bool stored = false;
    const char* text = nullptr;
    bool digested = false;
    bool strong = false;         // the digest is the strong one
    std::uint64_t digest = 0;
};

// The entry's key, its texts where the entry holds or stores them.
inline EntryKey key_of(const BudgetEntry& entry)
{
    if (entry.shape == STORED_SHAPE) {
        const StoredTexts& stored = entry.texts.stored;
        return EntryKey{entry.label_hash, entry.class_hash, entry.title_hash,
                        std::string_view(stored.texts, stored.label_length),
                        std::string_view(stored.texts + stored.label_length, stored.class_length),
                        std::string_view(stored.title, stored.title_length)};
    }
    std::size_t label = entry.shape & 0xFF, class_text = entry.shape >> 8 & 0xFF, title = entry.shape >> 16 & 0xFF;
    const char* held = entry.texts.held;
    return EntryKey{entry.label_hash, entry.class_hash, entry.title_hash, std::string_view(held, label),
                    std::string_view(held + label, class_text), std::string_view(held + label + class_text, title)};
}

// The bytes an entry's texts take in the text store, its title counted
// as though it were its own.
inline std::uint64_t stored_text_bytes(const BudgetEntry& entry)
{
    if (entry.shape != STORED_SHAPE)
        return 0;
    const StoredTexts& stored = entry.texts.stored;
    return stored.label_length + stored.class_length + stored.title_length;
}

// Whether two texts are equal, known at once where they are the same bytes.
inline bool same_text(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.data() == b.data() || a == b);
}

// The status for a new entry that memory cannot be found for: by whether it
// would be the root, a left child or a right child.
ExitStatus no_memory_status(const AggregationTree& tree, const EntryKey& key);

// Adds an item's amount to the running total of an entry, in single
// precision.
inline void add_amount(BudgetEntry& entry, float amount)
{
    entry.amount = entry.amount + amount;
}

// Entry numbers in post-order: left subtree, right subtree, node.
std::vector<std::uint32_t> post_order(const AggregationTree& tree);
