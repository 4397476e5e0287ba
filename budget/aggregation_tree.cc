// The aggregation tree: one entry per distinct (label, class, title), in an
// unbalanced binary tree whose order puts three small hashes before the texts.
#include "aggregation_tree.h"

#include <algorithm>

int compare_keys(const EntryKey& a, const EntryKey& b)
{
    if (a.label_hash != b.label_hash)
        return a.label_hash < b.label_hash ? -1 : 1;
    if (a.class_hash != b.class_hash)
        return a.class_hash < b.class_hash ? -1 : 1;
    if (a.title_hash != b.title_hash)
        return a.title_hash < b.title_hash ? -1 : 1;
    if (int order = a.label.compare(b.label))
        return order;
    if (int order = a.class_text.compare(b.class_text))
        return order;
    return a.title.compare(b.title);
}

void append_entry(EntryList& list, const BudgetEntry& entry)
{
    if (list.count >> EntryList::BLOCK_BITS == list.blocks.size())
        list.blocks.push_back(std::make_unique_for_overwrite<BudgetEntry[]>((1u << EntryList::BLOCK_BITS) + EntryList::SPARE));
    list[list.count++] = entry;
}

// The three hashes in one number. They lie in 0 to 255, so the number
// orders as the hashes do.
static std::uint64_t packed_hashes(std::int16_t label, std::int16_t class_text, std::int16_t title)
{
    return static_cast<std::uint64_t>(label) << 16 | static_cast<std::uint64_t>(class_text) << 8
        | static_cast<std::uint64_t>(title);
}

// A new entry's parent is whichever of its in-order neighbours was
// inserted later, the one with the larger entry number; below its smaller
// neighbour it goes to the left. Found by one pass over the entries, which
// needs no memory.
ExitStatus no_memory_status(const AggregationTree& tree, const EntryKey& key)
{
    if (tree.entries.empty())
        return EXIT_NO_MEMORY_ROOT;
    std::uint32_t smaller = NO_ENTRY, greater = NO_ENTRY;
    for (std::uint32_t number = 0; number < tree.entries.size(); ++number) {
        EntryKey other = key_of(tree.entries[number]);
        if (compare_keys(other, key) < 0) {
            if (smaller == NO_ENTRY || compare_keys(other, key_of(tree.entries[smaller])) > 0)
                smaller = number;
        } else if (greater == NO_ENTRY || compare_keys(other, key_of(tree.entries[greater])) < 0) {
            greater = number;
        }
    }
    bool below_smaller = smaller != NO_ENTRY && (greater == NO_ENTRY || smaller > greater);
    return below_smaller ? EXIT_NO_MEMORY_LEFT : EXIT_NO_MEMORY_RIGHT;
}

// Eight bytes of a text from `from` on as a number that orders as the
// texts do, byte by byte: a shorter text's missing bytes count as zeros, so
// equal numbers leave the order to the whole texts.
static std::uint64_t leading_bytes(std::string_view text, std::size_t from)
{
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        value = value << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return value;
}

// An entry as the report's order first sees it: its packed hashes and the
// first sixteen bytes of its label, which decide nearly every comparison
// without a look at the entries themselves, scattered as they are.
struct Ranked {
    std::uint64_t hashes;
    std::uint64_t label_start[2];
    std::uint32_t number;
};

// Entry numbers, greatest key first.
static std::vector<std::uint32_t> greatest_first(const AggregationTree& tree)
{
    std::vector<Ranked> ranked;
    ranked.reserve(tree.entries.size());
    for (std::uint32_t number = 0; number < tree.entries.size(); ++number) {
        EntryKey key = key_of(tree.entries[number]);
        std::string_view label = key.label;
        ranked.push_back(Ranked{packed_hashes(key.label_hash, key.class_hash, key.title_hash),
                                {leading_bytes(label, 0), leading_bytes(label, 8)}, number});
    }
    std::sort(ranked.begin(), ranked.end(), [&tree](const Ranked& a, const Ranked& b) {
        if (a.hashes != b.hashes)
            return a.hashes > b.hashes;
        if (a.label_start[0] != b.label_start[0])
            return a.label_start[0] > b.label_start[0];
        if (a.label_start[1] != b.label_start[1])
            return a.label_start[1] > b.label_start[1];
        return compare_keys(key_of(tree.entries[a.number]), key_of(tree.entries[b.number])) > 0;
    });
    std::vector<std::uint32_t> numbers;
    numbers.reserve(ranked.size());
    for (const Ranked& entry : ranked)
        numbers.push_back(entry.number);
    return numbers;
}

// The tree built by inserting keys in order of first occurrence is the
// Cartesian tree of the keys, ordered greatest first (left holds the greater
// keys), with the entry number as the priority: every node is inserted
// before all its descendants. One pass over the keys in that order, with a
// stack of the rightmost path, links it; nothing recurses per level.
std::vector<std::uint32_t> post_order(const AggregationTree& tree)
{
    std::uint32_t count = static_cast<std::uint32_t>(tree.entries.size());
    std::vector<std::uint32_t> by_key = greatest_first(tree);

    std::vector<std::uint32_t> left(count, NO_ENTRY), right(count, NO_ENTRY), path;
    for (std::uint32_t number : by_key) {
        std::uint32_t below = NO_ENTRY;
        while (!path.empty() && path.back() > number) {
            below = path.back();
            path.pop_back();
        }
        left[number] = below;
        if (!path.empty())
            right[path.back()] = number;
        path.push_back(number);
    }

    std::vector<std::uint32_t> order;
    order.reserve(count);
    std::uint32_t node = count ? 0 : NO_ENTRY;
    std::uint32_t finished = NO_ENTRY;  // the entry visited last
    path.clear();
    while (node != NO_ENTRY || !path.empty()) {
        if (node != NO_ENTRY) {
            path.push_back(node);
            node = left[node];
            continue;
        }
        std::uint32_t top = path.back();
        if (right[top] != NO_ENTRY && right[top] != finished) {
            node = right[top];
            continue;
        }
        finished = top;
        order.push_back(finished);
        path.pop_back();
    }
    return order;
}
