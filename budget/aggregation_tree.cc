// The aggregation tree: one entry per distinct (label, class, title), in an
// unbalanced binary tree whose order puts three small hashes before the texts.
#include "aggregation_tree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "exit_status.h"

// Only the low 8 bits of the sum reach the hash, and they are the same
// whether the sum runs modulo 65536 or in a wider number. Two bytes a turn
// halve the loop's own cost on these short texts.
std::int16_t running_sum_hash(std::string_view text)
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
    const char* label = tree.texts.data() + entry.text_start;
    const char* class_text = label + entry.label_length;
    const char* title = class_text + entry.class_length;
    return EntryKey{entry.label_hash, entry.class_hash, entry.title_hash,
                    std::string_view(label, entry.label_length),
                    std::string_view(class_text, entry.class_length),
                    std::string_view(title, entry.title_length)};
}

static std::uint64_t mix(std::uint64_t digest, std::uint64_t word)
{
    digest = (digest ^ word) * 0x9E3779B97F4A7C15;
    return digest ^ (digest >> 32);
}

// Folds every byte of the text and its length into the digest, eight bytes
// at a time where it can.
static std::uint64_t fold_text(std::uint64_t digest, std::string_view text)
{
    const char* bytes = text.data();
    std::size_t size = text.size();
    std::size_t i = 0;
    for (; size - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        digest = mix(digest, word);
    }
    std::uint64_t tail = static_cast<std::uint64_t>(size) << 56;
    if (size - i >= 4) {
        std::uint32_t first, last;  // overlapping, they cover four to seven bytes
        std::memcpy(&first, bytes + i, 4);
        std::memcpy(&last, bytes + size - 4, 4);
        tail ^= first | static_cast<std::uint64_t>(last) << 24;
    } else {
        for (; i < size; ++i)
            tail ^= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (size - i));
    }
    return mix(digest, tail);
}

// The three hashes in one number. They lie in 0 to 255, so the number
// orders as the hashes do.
static std::uint64_t packed_hashes(std::int16_t label, std::int16_t class_text, std::int16_t title)
{
    return static_cast<std::uint64_t>(label) << 16 | static_cast<std::uint64_t>(class_text) << 8
        | static_cast<std::uint64_t>(title);
}

static std::uint64_t key_digest(const EntryKey& key)
{
    std::uint64_t hashes = packed_hashes(key.label_hash, key.class_hash, key.title_hash);
    return fold_text(fold_text(fold_text(hashes, key.label), key.class_text), key.title);
}

// Whether the entry has exactly this key; hashes and lengths are compared
// before any text.
static bool has_key(const AggregationTree& tree, const BudgetEntry& entry, const EntryKey& key)
{
    if (entry.label_hash != key.label_hash || entry.class_hash != key.class_hash
        || entry.title_hash != key.title_hash || entry.label_length != key.label.size()
        || entry.class_length != key.class_text.size() || entry.title_length != key.title.size())
        return false;
    EntryKey stored = key_of(tree, entry);
    return stored.label == key.label && stored.class_text == key.class_text
        && stored.title == key.title;
}

// The slot that holds the entry with this key, or the free slot where it
// belongs (linear probing in a table kept at most half full).
static std::uint32_t& slot_for(AggregationTree& tree, const EntryKey& key, std::uint64_t digest)
{
    std::size_t mask = tree.slots.size() - 1;
    for (std::size_t i = digest & mask;; i = (i + 1) & mask) {
        std::uint32_t& slot = tree.slots[i];
        if (slot == NO_ENTRY || has_key(tree, tree.entries[slot], key))
            return slot;
    }
}

static constexpr std::size_t FIRST_TABLE_SIZE = 1024;

static void grow_table(AggregationTree& tree)
{
    tree.slots.assign(std::max(FIRST_TABLE_SIZE, tree.slots.size() * 2), NO_ENTRY);
    for (std::uint32_t number = 0; number < tree.entries.size(); ++number) {
        EntryKey key = key_of(tree, tree.entries[number]);
        slot_for(tree, key, key_digest(key)) = number;
    }
}

static std::uint32_t text_length(std::string_view text)
{
    if (text.size() > UINT32_MAX)
        throw std::bad_alloc();
    return static_cast<std::uint32_t>(text.size());
}

static void add_entry(AggregationTree& tree, const EntryKey& key, float amount)
{
    if (tree.entries.size() >= NO_ENTRY - 1)
        throw std::bad_alloc();
    BudgetEntry entry{key.label_hash, key.class_hash, key.title_hash, amount,
                      tree.texts.size(), text_length(key.label), text_length(key.class_text),
                      text_length(key.title)};
    tree.texts.append(key.label);
    tree.texts.append(key.class_text);
    tree.texts.append(key.title);
    tree.entries.push_back(entry);
}

// The status for a new entry that memory cannot be found for: by whether it
// would be the root, a left child or a right child. Its parent is whichever
// of its in-order neighbours was inserted later, the one with the larger
// entry number; below its smaller neighbour it goes to the left. Found by one
// pass over the entries, which needs no memory.
static ExitStatus no_memory_status(const AggregationTree& tree, const EntryKey& key)
{
    if (tree.entries.empty())
        return EXIT_NO_MEMORY_ROOT;
    std::uint32_t smaller = NO_ENTRY, greater = NO_ENTRY;
    for (std::uint32_t number = 0; number < tree.entries.size(); ++number) {
        EntryKey other = key_of(tree, tree.entries[number]);
        if (compare_keys(other, key) < 0) {
            if (smaller == NO_ENTRY || compare_keys(other, key_of(tree, tree.entries[smaller])) > 0)
                smaller = number;
        } else if (greater == NO_ENTRY
                   || compare_keys(other, key_of(tree, tree.entries[greater])) < 0) {
            greater = number;
        }
    }
    bool below_smaller = smaller != NO_ENTRY && (greater == NO_ENTRY || smaller > greater);
    return below_smaller ? EXIT_NO_MEMORY_LEFT : EXIT_NO_MEMORY_RIGHT;
}

void insert_entry(AggregationTree& tree, const EntryKey& key, float amount)
{
    try {
        if (tree.slots.empty())
            grow_table(tree);
        std::uint64_t digest = key_digest(key);
        std::uint32_t& slot = slot_for(tree, key, digest);
        if (slot != NO_ENTRY) {
            BudgetEntry& equal = tree.entries[slot];
            equal.amount = equal.amount + amount;
            return;
        }
        add_entry(tree, key, amount);
        slot = static_cast<std::uint32_t>(tree.entries.size() - 1);
        if (tree.entries.size() * 2 > tree.slots.size())
            grow_table(tree);
    } catch (const std::bad_alloc&) {
        fail(no_memory_status(tree, key));
    }
}

// Entry numbers, greatest key first. Each is sorted together with its
// packed hashes, which decide most comparisons without a look at the entries.
static std::vector<std::uint32_t> greatest_first(const AggregationTree& tree)
{
    std::vector<std::uint64_t> packed;
    packed.reserve(tree.entries.size());
    for (std::uint32_t number = 0; number < tree.entries.size(); ++number) {
        const BudgetEntry& entry = tree.entries[number];
        std::uint64_t hashes = packed_hashes(entry.label_hash, entry.class_hash, entry.title_hash);
        packed.push_back(hashes << 32 | number);
    }
    std::sort(packed.begin(), packed.end(), [&tree](std::uint64_t a, std::uint64_t b) {
        if (a >> 32 != b >> 32)
            return a >> 32 > b >> 32;
        return compare_keys(key_of(tree, tree.entries[static_cast<std::uint32_t>(a)]),
                            key_of(tree, tree.entries[static_cast<std::uint32_t>(b)])) > 0;
    });
    std::vector<std::uint32_t> numbers;
    numbers.reserve(packed.size());
    for (std::uint64_t value : packed)
        numbers.push_back(static_cast<std::uint32_t>(value));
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
