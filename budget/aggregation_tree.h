// The aggregation tree: one entry per distinct (label, class, title), in an
// unbalanced binary tree whose order puts three small hashes before the texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Running-sum hash of a text: each byte is added to a sum (modulo 65536),
// then the low 8 bits of the sum are XORed into the hash. It lies in 0 to 255.
std::int16_t running_sum_hash(std::string_view text);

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

// An entry keeps its texts in the tree's text store, so that telling
// entries apart never goes back to the data files.
struct BudgetEntry {
    std::int16_t label_hash;
    std::int16_t class_hash;
    std::int16_t title_hash;
    float amount;                // the running total
    std::uint64_t text_start;    // label, class and title stand there back to back
    std::uint32_t label_length;
    std::uint32_t class_length;
    std::uint32_t title_length;
};

// The tree is the one that inserting the distinct keys one by one, in the
// order of their first occurrence, builds: each new key goes to the left of
// a node whose key is smaller and to the right of one whose key is greater.
// Its shape depends on nothing but the keys and that order, so the entries
// are kept in order of first occurrence (the first is the root) and found by
// a hash table while the files are scanned; the links are worked out once,
// when the report needs them.
struct AggregationTree {
    std::vector<BudgetEntry> entries;
    std::string texts;
    std::vector<std::uint32_t> slots;  // entry numbers by key digest; NO_ENTRY: free
};

EntryKey key_of(const AggregationTree& tree, const BudgetEntry& entry);

// Adds the amount, in single precision, to the entry with an equal key, or
// makes a new entry with that key and amount. Ends with EXIT_NO_MEMORY_ROOT,
// _LEFT or _RIGHT, by where the new entry would be linked, when memory runs out.
void insert_entry(AggregationTree& tree, const EntryKey& key, float amount);

// Entry numbers in post-order: left subtree, right subtree, node.
std::vector<std::uint32_t> post_order(const AggregationTree& tree);
