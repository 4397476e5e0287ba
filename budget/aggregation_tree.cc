// The aggregation tree: one entry per distinct (label, class, title), in an
// unbalanced binary tree whose order puts three small hashes before the texts.
#include "aggregation_tree.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>

#include "exit_status.h"
#include "system.h"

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

void append_entry(EntryList& list, const BudgetEntry& entry)
{
    if (list.count >> EntryList::BLOCK_BITS == list.blocks.size())
        list.blocks.push_back(std::make_unique_for_overwrite<BudgetEntry[]>(1u << EntryList::BLOCK_BITS));
    list[list.count++] = entry;
}

EntryKey key_of(const BudgetEntry& entry)
{
    return EntryKey{entry.label_hash, entry.class_hash, entry.title_hash,
                    std::string_view(entry.texts, entry.label_length),
                    std::string_view(entry.texts + entry.label_length, entry.class_length),
                    std::string_view(entry.title, entry.title_length)};
}

// The three hashes in one number. They lie in 0 to 255, so the number
// orders as the hashes do.
static std::uint64_t packed_hashes(std::int16_t label, std::int16_t class_text, std::int16_t title)
{
    return static_cast<std::uint64_t>(label) << 16 | static_cast<std::uint64_t>(class_text) << 8
        | static_cast<std::uint64_t>(title);
}

// Keys for both digests from the system's random source; should it fail,
// from what differs between runs anyway (the time, where the program's
// memory lies), which still keeps a file made in advance from knowing them.
static void key_table(TableHash& hash)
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

// A key's digest is made of its title's digest, which the items of one
// record share and so is worked out once per record, and the rest of the
// key. The everyday digest is cheap, and seeded, so that where a key lands
// differs from run to run.
static std::uint64_t fast_title_digest(const TableHash& hash, std::string_view title)
{
    return fold_text(hash.seed, title);
}

// Keys are placed by their texts alone: their hashes follow from them. A
// fold carries a difference in a word's high bits only into the digest's
// high bits, so the end spreads every bit over the low ones that pick the
// slot.
static std::uint64_t fast_digest(const EntryKey& key, std::uint64_t title_digest)
{
    std::uint64_t digest = fold_text(fold_text(title_digest, key.label), key.class_text);
    digest = (digest ^ digest >> 29) * 0xBF58476D1CE4E5B9;
    return digest ^ digest >> 32;
}

// SipHash-2-4, absorbing words and byte streams.
struct SipState {
    std::uint64_t v[4];
    std::uint64_t pending = 0;     // bytes not yet a whole word
    unsigned pending_bytes = 0;
    std::uint64_t total = 0;       // bytes absorbed
};

static SipState sip_start(const TableHash& hash)
{
    const std::uint64_t k0 = hash.strong_key[0], k1 = hash.strong_key[1];
    return SipState{{k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261,
                     k1 ^ 0x7465646279746573}};
}

static void sip_rounds(SipState& state, int rounds)
{
    std::uint64_t* v = state.v;
    for (int i = 0; i < rounds; ++i) {
        v[0] += v[1]; v[1] = std::rotl(v[1], 13); v[1] ^= v[0]; v[0] = std::rotl(v[0], 32);
        v[2] += v[3]; v[3] = std::rotl(v[3], 16); v[3] ^= v[2];
        v[0] += v[3]; v[3] = std::rotl(v[3], 21); v[3] ^= v[0];
        v[2] += v[1]; v[1] = std::rotl(v[1], 17); v[1] ^= v[2]; v[2] = std::rotl(v[2], 32);
    }
}

static void sip_word(SipState& state, std::uint64_t word)
{
    state.v[3] ^= word;
    sip_rounds(state, 2);
    state.v[0] ^= word;
}

static void sip_bytes(SipState& state, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (state.pending_bytes == 0 && text.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            sip_word(state, word);
            i += 7;
            state.total += 8;
            continue;
        }
        state.pending |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]))
            << (8 * state.pending_bytes);
        ++state.total;
        if (++state.pending_bytes == 8) {
            sip_word(state, state.pending);
            state.pending = 0;
            state.pending_bytes = 0;
        }
    }
}

static std::uint64_t sip_finish(SipState& state)
{
    sip_word(state, state.total << 56 | state.pending);
    state.v[2] ^= 0xFF;
    sip_rounds(state, 4);
    return state.v[0] ^ state.v[1] ^ state.v[2] ^ state.v[3];
}

static std::uint64_t strong_title_digest(const TableHash& hash, std::string_view title)
{
    SipState state = sip_start(hash);
    sip_bytes(state, title);
    return sip_finish(state);
}

// The lengths come first, so that the stream of label and class bytes tells
// every key from every other.
static std::uint64_t strong_digest(const TableHash& hash, const EntryKey& key,
                                   std::uint64_t title_digest)
{
    SipState state = sip_start(hash);
    sip_word(state, key.label.size());
    sip_word(state, key.class_text.size());
    sip_word(state, title_digest);
    sip_bytes(state, key.label);
    sip_bytes(state, key.class_text);
    return sip_finish(state);
}

static std::uint64_t title_digest(const TableHash& hash, std::string_view title)
{
    return hash.strong ? strong_title_digest(hash, title) : fast_title_digest(hash, title);
}

static std::uint64_t key_digest(const TableHash& hash, const EntryKey& key, std::uint64_t title_part)
{
    return hash.strong ? strong_digest(hash, key, title_part) : fast_digest(key, title_part);
}

std::uint64_t table_digest(const TableHash& hash, const EntryKey& key)
{
    return key_digest(hash, key, title_digest(hash, key.title));
}

// The title's digest for the digest the table uses now, worked out once.
static std::uint64_t digest_of_title(const TableHash& hash, RecordTitle& title, std::string_view text)
{
    if (!title.digested || title.strong != hash.strong) {
        title.digest = title_digest(hash, text);
        title.strong = hash.strong;
        title.digested = true;
    }
    return title.digest;
}

// Whether two texts of the same length are equal. Most texts are short:
// those of up to sixteen bytes are compared with two overlapping loads from
// each, never reading outside the texts.
[[gnu::always_inline]] inline static bool same_bytes(const char* a, const char* b, std::size_t size)
{
    if (size >= 8 && size <= 16) {
        std::uint64_t a1, a2, b1, b2;
        std::memcpy(&a1, a, 8), std::memcpy(&a2, a + size - 8, 8);
        std::memcpy(&b1, b, 8), std::memcpy(&b2, b + size - 8, 8);
        return ((a1 ^ b1) | (a2 ^ b2)) == 0;
    }
    if (size >= 4 && size < 8) {
        std::uint32_t a1, a2, b1, b2;
        std::memcpy(&a1, a, 4), std::memcpy(&a2, a + size - 4, 4);
        std::memcpy(&b1, b, 4), std::memcpy(&b2, b + size - 4, 4);
        return ((a1 ^ b1) | (a2 ^ b2)) == 0;
    }
    if (size < 4) {
        for (std::size_t i = 0; i < size; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    return std::memcmp(a, b, size) == 0;
}

static bool hash_matches(std::int16_t stored, std::int16_t given)
{
    return given == UNKNOWN_HASH || stored == given;
}

// Whether the entry has exactly this key; hashes the key knows and lengths
// are compared before any text, and a title stored once is known by where it
// stands.
static bool has_key(const BudgetEntry& entry, const EntryKey& key)
{
    if (!hash_matches(entry.label_hash, key.label_hash) || !hash_matches(entry.class_hash, key.class_hash)
        || !hash_matches(entry.title_hash, key.title_hash) || entry.label_length != key.label.size()
        || entry.class_length != key.class_text.size() || entry.title_length != key.title.size())
        return false;
    return same_bytes(entry.texts, key.label.data(), key.label.size())
        && same_bytes(entry.texts + entry.label_length, key.class_text.data(), key.class_text.size())
        && (entry.title == key.title.data() || same_bytes(entry.title, key.title.data(), key.title.size()));
}

// With a digest that spreads keys, a lookup in a table at most half full
// looks at two slots on average and practically never at more than a few
// dozen. Far more than that, in one lookup or on average, means the fast
// digest is being defeated.
static constexpr std::uint64_t LONGEST_PROBE = 128;
static constexpr std::uint64_t MOST_PROBES_PER_LOOKUP = 8;
static constexpr std::uint64_t PROBE_ALLOWANCE = 4096;

// Only a lookup that looks at more slots than the average allows can tell,
// which keeps the check off the usual path.
static bool probing_too_long(const TableHash& hash, std::uint64_t probes)
{
    return probes > MOST_PROBES_PER_LOOKUP && !hash.strong
        && (probes > LONGEST_PROBE
            || hash.probes > MOST_PROBES_PER_LOOKUP * hash.lookups + PROBE_ALLOWANCE);
}

static std::uint64_t tag_of(std::uint64_t digest)
{
    return digest >> 32;
}

static std::uint64_t filled_slot(std::uint64_t digest, std::uint32_t number)
{
    return tag_of(digest) << 32 | number;
}

static std::uint32_t entry_in(std::uint64_t slot)
{
    return static_cast<std::uint32_t>(slot);
}

// The slot that holds the entry with this key, or the free slot where it
// belongs (linear probing in a table kept at most half full).
// @return none when the fast digest probes too long for it.
static std::uint64_t* slot_for(AggregationTree& tree, const EntryKey& key, std::uint64_t digest)
{
    std::size_t mask = tree.slots.size() - 1;
    std::uint64_t tag = tag_of(digest);
    ++tree.hash.lookups;
    std::uint64_t probes = 1;
    for (std::size_t i = digest & mask;; i = (i + 1) & mask, ++probes) {
        std::uint64_t& slot = tree.slots[i];
        if (slot == FREE_SLOT || (tag_of(slot) == tag && has_key(tree.entries[entry_in(slot)], key))) {
            tree.hash.probes += probes;
            return probing_too_long(tree.hash, probes) ? nullptr : &slot;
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
        tree.hash.lookups = tree.hash.probes = 0;
        RecordTitle title;
        std::uint32_t number = 0;
        for (; number < tree.entries.size(); ++number) {
            const BudgetEntry& entry = tree.entries[number];
            if (!title.stored || title.text != entry.title)
                title = RecordTitle{true, entry.title};
            EntryKey key = key_of(entry);
            std::uint64_t digest = key_digest(tree.hash, key, digest_of_title(tree.hash, title, key.title));
            std::uint64_t* slot = slot_for(tree, key, digest);
            if (slot == nullptr)
                break;
            *slot = filled_slot(digest, number);
        }
        if (number == tree.entries.size())
            return;
        tree.hash.strong = true;
    }
}

// A slot for a key, with the key's digest that fills it.
struct FoundSlot {
    std::uint64_t* slot;
    std::uint64_t digest;
};

// The slot for the key, the table built or rebuilt on the strong digest first
// where that is needed. Inlined at both its calls: every item looks up its
// key here, and the call alone would cost it a few percent.
[[gnu::always_inline]] inline static FoundSlot find_slot(AggregationTree& tree, const EntryKey& key,
                                                         RecordTitle& title)
{
    if (!tree.hash.keyed)
        key_table(tree.hash);
    if (tree.slots.empty())
        build_table(tree, FIRST_TABLE_SIZE);
    auto digest = [&] { return key_digest(tree.hash, key, digest_of_title(tree.hash, title, key.title)); };
    std::uint64_t first = digest();
    if (std::uint64_t* slot = slot_for(tree, key, first))
        return {slot, first};
    tree.hash.strong = true;
    build_table(tree, tree.slots.size());
    std::uint64_t strong = digest();
    return {slot_for(tree, key, strong), strong};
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

static void add_entry(AggregationTree& tree, const EntryKey& key, float amount, RecordTitle& title)
{
    if (tree.entries.size() >= NO_ENTRY - 1)
        throw std::bad_alloc();
    if (!title.stored) {
        title.text = store_texts(tree.texts, key.title);
        title.stored = true;
    }
    const char* texts = store_texts(tree.texts, key.label, key.class_text);
    append_entry(tree.entries, BudgetEntry{key.label_hash, key.class_hash, key.title_hash, amount,
                                           texts, title.text, key.label.size(),
                                           key.class_text.size(), key.title.size()});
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

// Once the record's title is known to stand in the store, the key names
// those bytes, so that comparing titles is comparing where they stand.
std::uint32_t insert_entry(AggregationTree& tree, const EntryKey& key, float amount, RecordTitle* title)
{
    RecordTitle own;
    RecordTitle& record = title ? *title : own;
    EntryKey stored_key = key;
    if (record.stored)
        stored_key.title = std::string_view(record.text, key.title.size());
    try {
        FoundSlot found = find_slot(tree, stored_key, record);
        if (*found.slot != FREE_SLOT) {
            std::uint32_t number = entry_in(*found.slot);
            BudgetEntry& equal = tree.entries[number];
            add_amount(equal, amount);
            record.text = equal.title;
            record.stored = true;
            return number;
        }
        // The table grows before the entry is added, so that memory that
        // runs out leaves the tree as it was.
        if ((tree.entries.size() + 1) * 2 > tree.slots.size()) {
            build_table(tree, tree.slots.size() * 2);
            found = find_slot(tree, stored_key, record);
        }
        add_entry(tree, with_hashes(stored_key), amount, record);
        auto number = static_cast<std::uint32_t>(tree.entries.size() - 1);
        *found.slot = filled_slot(found.digest, number);
        return number;
    } catch (const std::bad_alloc&) {
        fail(no_memory_status(tree, with_hashes(key)));
    }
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
        const BudgetEntry& entry = tree.entries[number];
        std::string_view label(entry.texts, entry.label_length);
        ranked.push_back(Ranked{packed_hashes(entry.label_hash, entry.class_hash, entry.title_hash),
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

void end_lookups(AggregationTree& tree)
{
    std::vector<std::uint64_t>().swap(tree.slots);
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
