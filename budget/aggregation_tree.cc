// The aggregation tree: one entry per distinct (label, class, title), in an
// unbalanced binary tree whose order puts three small hashes before the texts.
#include "aggregation_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "exit_status.h"

std::int16_t running_sum_hash(std::string_view text)
{
    std::uint16_t sum = 0;
    unsigned hash = 0;
    for (unsigned char byte : text) {
        sum = static_cast<std::uint16_t>(sum + byte);
        hash ^= sum & 0xFF;
    }
    return static_cast<std::int16_t>(hash);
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

// The first and the last eight bytes of a text, or all of a shorter one.
static std::uint64_t text_sample(std::string_view text)
{
    std::uint64_t sample = text.size();
    if (text.size() >= 8) {
        std::uint64_t first, last;
        std::memcpy(&first, text.data(), 8);
        std::memcpy(&last, text.data() + text.size() - 8, 8);
        return sample ^ first ^ std::rotl(last, 31);
    }
    for (unsigned char byte : text)
        sample = sample << 8 | byte;
    return sample;
}

// A key's digest for the cache. It need not tell all keys apart, only
// spread the usual ones: keys that share a digest just share its slots.
static std::uint64_t key_digest(const EntryKey& key)
{
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15;
    std::uint64_t digest = static_cast<std::uint64_t>(key.label_hash) << 16
        | static_cast<std::uint64_t>(key.class_hash) << 8 | static_cast<std::uint64_t>(key.title_hash);
    digest = (digest ^ text_sample(key.label)) * multiplier;
    digest = (digest ^ text_sample(key.class_text)) * multiplier;
    digest = (digest ^ text_sample(key.title)) * multiplier;
    return digest ^ (digest >> 32);
}

// Whether the entry has exactly this key; lengths are compared before bytes.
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

// A digest's slots are probed this far at most. An entry that finds no free
// slot in that stretch is left out of the cache, and a search that meets no
// free slot in it learns nothing: the ordered index answers then. So the
// cache never costs more than a few probes, whatever the keys.
static constexpr std::size_t CACHE_PROBES = 8;
static constexpr std::size_t FIRST_CACHE_SIZE = 1024;

enum class Cached { FOUND, ABSENT, UNKNOWN };

struct CacheSearch {
    Cached result;
    std::uint32_t entry;  // with FOUND
};

static CacheSearch search_cache(const AggregationTree& tree, const EntryKey& key,
                                std::uint64_t digest)
{
    if (tree.cache.empty())
        return CacheSearch{Cached::ABSENT, NO_ENTRY};
    std::size_t mask = tree.cache.size() - 1;
    for (std::size_t probe = 0; probe < CACHE_PROBES; ++probe) {
        std::uint32_t entry = tree.cache[(digest + probe) & mask];
        if (entry == NO_ENTRY)
            return CacheSearch{Cached::ABSENT, NO_ENTRY};
        if (has_key(tree, tree.entries[entry], key))
            return CacheSearch{Cached::FOUND, entry};
    }
    return CacheSearch{Cached::UNKNOWN, NO_ENTRY};
}

static void put_in_cache(AggregationTree& tree, std::uint32_t entry, std::uint64_t digest)
{
    std::size_t mask = tree.cache.size() - 1;
    for (std::size_t probe = 0; probe < CACHE_PROBES; ++probe) {
        std::uint32_t& slot = tree.cache[(digest + probe) & mask];
        if (slot == NO_ENTRY) {
            slot = entry;
            return;
        }
    }
}

// Keeps the cache at most half full, so most searches end at the first probe.
static void cache_new_entry(AggregationTree& tree, std::uint32_t entry, std::uint64_t digest)
{
    if (tree.entries.size() * 2 > tree.cache.size()) {
        std::size_t size = std::max(FIRST_CACHE_SIZE, tree.cache.size() * 2);
        tree.cache.assign(size, NO_ENTRY);
        for (std::uint32_t cached = 0; cached < entry; ++cached)
            put_in_cache(tree, cached, key_digest(key_of(tree, tree.entries[cached])));
    }
    put_in_cache(tree, entry, digest);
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

static void add_amount(BudgetEntry& entry, float amount)
{
    entry.amount = entry.amount + amount;
}

void insert_entry(AggregationTree& tree, const EntryKey& key, float amount)
{
    std::uint64_t digest = key_digest(key);
    CacheSearch cached = search_cache(tree, key, digest);
    if (cached.result == Cached::FOUND) {
        add_amount(tree.entries[cached.entry], amount);
        return;
    }
    auto greater = tree.index.lower_bound(key);
    if (cached.result == Cached::UNKNOWN && greater != tree.index.end()
        && has_key(tree, tree.entries[*greater], key)) {
        add_amount(tree.entries[*greater], amount);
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
        cache_new_entry(tree, added, digest);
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
