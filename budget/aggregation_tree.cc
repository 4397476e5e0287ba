// The aggregation tree: one entry per distinct (label, class, title), in an
// unbalanced binary tree whose order puts three small hashes before the texts.
#include "aggregation_tree.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "exit_status.h"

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

EntryKey key_of(const AggregationTree& tree, const BudgetEntry& entry)
{
    std::string_view texts(tree.texts);
    std::string_view label = texts.substr(entry.text_start, entry.label_length);
    std::string_view class_text =
        texts.substr(entry.text_start + entry.label_length, entry.class_length);
    std::string_view title = texts.substr(
        entry.text_start + entry.label_length + entry.class_length, entry.title_length);
    return EntryKey{entry.label_hash, entry.class_hash, entry.title_hash,
                    label, class_text, title};
}

bool KeyOrder::operator()(std::uint32_t a, std::uint32_t b) const
{
    return compare_keys(key_of(*tree, tree->entries[a]), key_of(*tree, tree->entries[b])) < 0;
}

bool KeyOrder::operator()(std::uint32_t a, const EntryKey& b) const
{
    return compare_keys(key_of(*tree, tree->entries[a]), b) < 0;
}

bool KeyOrder::operator()(const EntryKey& a, std::uint32_t b) const
{
    return compare_keys(a, key_of(*tree, tree->entries[b])) < 0;
}

static std::uint32_t text_length(std::string_view text)
{
    if (text.size() > UINT32_MAX)
        throw std::bad_alloc();
    return static_cast<std::uint32_t>(text.size());
}

// Appends a new entry and its texts; the caller links it into the tree.
static std::uint32_t add_entry(AggregationTree& tree, const EntryKey& key, float amount)
{
    if (tree.entries.size() >= NO_ENTRY)
        throw std::bad_alloc();
    BudgetEntry entry{key.label_hash, key.class_hash, key.title_hash, amount,
                      NO_ENTRY, NO_ENTRY, tree.texts.size(),
                      text_length(key.label), text_length(key.class_text),
                      text_length(key.title)};
    tree.texts.append(key.label);
    tree.texts.append(key.class_text);
    tree.texts.append(key.title);
    tree.entries.push_back(entry);
    return static_cast<std::uint32_t>(tree.entries.size() - 1);
}

// Where a new entry is linked: below which entry, and on which side.
struct Place {
    std::uint32_t parent = NO_ENTRY;  // none for the root
    bool left = false;
};

// In a tree built by insertions the parent of a new key is whichever of its
// in-order neighbours was inserted later, which is the one with the larger
// entry number. The new key is greater than its smaller neighbour, so below
// that one it goes to the left.
static Place place_of(const AggregationTree& tree,
                      std::set<std::uint32_t, KeyOrder>::const_iterator greater)
{
    if (tree.entries.empty())
        return Place{};
    bool has_smaller = greater != tree.index.begin();
    bool has_greater = greater != tree.index.end();
    std::uint32_t smaller = has_smaller ? *std::prev(greater) : 0;
    if (has_smaller && (!has_greater || smaller > *greater))
        return Place{smaller, true};
    return Place{*greater, false};
}

void insert_entry(AggregationTree& tree, const EntryKey& key, float amount)
{
    auto greater = tree.index.lower_bound(key);
    if (greater != tree.index.end()
        && compare_keys(key_of(tree, tree.entries[*greater]), key) == 0) {
        BudgetEntry& equal = tree.entries[*greater];
        equal.amount = equal.amount + amount;
        return;
    }
    Place place = place_of(tree, greater);
    try {
        std::uint32_t added = add_entry(tree, key, amount);
        if (place.parent != NO_ENTRY) {
            BudgetEntry& parent = tree.entries[place.parent];
            (place.left ? parent.left : parent.right) = added;
        }
        tree.index.emplace_hint(greater, added);
    } catch (const std::bad_alloc&) {
        if (place.parent == NO_ENTRY)
            fail(EXIT_NO_MEMORY_ROOT);
        fail(place.left ? EXIT_NO_MEMORY_LEFT : EXIT_NO_MEMORY_RIGHT);
    }
}

// Walks with an explicit stack, since the tree can be as deep as it is large.
std::vector<std::uint32_t> post_order(const AggregationTree& tree)
{
    std::vector<std::uint32_t> order;
    if (tree.entries.empty())
        return order;
    order.reserve(tree.entries.size());
    std::vector<std::uint32_t> path;
    std::uint32_t node = 0;
    std::uint32_t finished = NO_ENTRY;  // the entry visited last
    while (node != NO_ENTRY || !path.empty()) {
        if (node != NO_ENTRY) {
            path.push_back(node);
            node = tree.entries[node].left;
            continue;
        }
        const BudgetEntry& top = tree.entries[path.back()];
        if (top.right != NO_ENTRY && top.right != finished) {
            node = top.right;
            continue;
        }
        finished = path.back();
        order.push_back(finished);
        path.pop_back();
    }
    return order;
}
