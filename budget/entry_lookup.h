// The lookup that nearly every item takes, inline where keys wait for the
// table (waiting_keys.h): a key held in an entry, placed on the fast digest
// and found within a few probes. Every other key takes the whole way of
// place_any_key and insert_any_placed (entry_table.h), which share the
// digest, the probe and the comparison given here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "aggregation_tree.h"

[[gnu::always_inline]] inline std::uint64_t mix(std::uint64_t digest, std::uint64_t word)
{
    digest = (digest ^ word) * 0x9E3779B97F4A7C15;
    return digest ^ (digest >> 32);
}

// A text of at most sixteen bytes, as nearly every label, class and title
// is, is digested and compared as two words: its bytes, then zeros. A
// padded text is one from which sixteen bytes can be read whatever its
// length: a text of the block being scanned (BLOCK_SLACK), the empty text
// that stands for an ended one (budget_scanner.cc), or a text held in an
// entry (entry blocks end in a spare entry). Every key on the quick way is
// padded, and its words are two loads with the bytes past the text masked
// off: the same work for every length, so that texts of mixed lengths
// leave the processor nothing to guess, where choosing the loads by the
// length would guess wrong about every other item. Any other text is put
// together with loads that stay inside it, into the same words.
inline constexpr std::size_t WORD_TEXT_BYTES = 16;

struct TextWords {
    std::uint64_t low, high;
};

// Sixteen bytes as two words, in one register where the processor has one.
using WordPair = std::uint64_t __attribute__((vector_size(16)));

// The bits of a text's bytes, for each length up to sixteen.
alignas(16) inline constexpr std::array<TextWords, WORD_TEXT_BYTES + 1> TEXT_MASKS = [] {
    std::array<TextWords, WORD_TEXT_BYTES + 1> masks{};
    for (std::size_t size = 0; size <= WORD_TEXT_BYTES; ++size)
        for (std::size_t i = 0; i < size; ++i)
            (i < 8 ? masks[size].low : masks[size].high) |= std::uint64_t{0xFF} << (8 * (i % 8));
    return masks;
}();

[[gnu::always_inline]] inline WordPair pair_at(const void* bytes)
{
    WordPair pair;
    std::memcpy(&pair, bytes, sizeof pair);
    return pair;
}

[[gnu::always_inline]] inline WordPair text_mask(std::size_t size)
{
    return pair_at(&TEXT_MASKS[size]);
}

[[gnu::always_inline]] inline TextWords padded_words(const char* bytes, std::size_t size)
{
    WordPair words = pair_at(bytes) & text_mask(size);
    return {words[0], words[1]};
}

// The words of a text that may not be padded. Bytes that two loads both
// read stand at the same place in the words, so or-ing them in twice
// changes nothing.
inline TextWords text_words(const char* bytes, std::size_t size)
{
    TextWords words{0, 0};
    if (size >= 8) {
        std::uint64_t last;
        std::memcpy(&words.low, bytes, 8);
        std::memcpy(&last, bytes + size - 8, 8);
        words.high = size == 8 ? 0 : last >> (8 * (WORD_TEXT_BYTES - size));
    } else if (size >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + size - 4, 4);
        words.low = first | static_cast<std::uint64_t>(last) << (8 * (size - 4));
    } else {
        for (std::size_t i = 0; i < size; ++i)
            words.low |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return words;
}

// `padded`: the text is (above).
template <bool padded>
[[gnu::always_inline]] inline TextWords words_of(const char* bytes, std::size_t size)
{
    return padded ? padded_words(bytes, size) : text_words(bytes, size);
}

// Folds every byte of the text and its length into the digest.
template <bool padded = false>
[[gnu::always_inline]] inline std::uint64_t fold_text(std::uint64_t digest, std::string_view text)
{
    const char* bytes = text.data();
    std::size_t size = text.size();
    std::uint64_t length = static_cast<std::uint64_t>(size) << 56;
    if (size <= WORD_TEXT_BYTES) {
        TextWords words = words_of<padded>(bytes, size);
        return mix(mix(digest, words.low), words.high ^ length);
    }
    std::size_t i = 0;
    for (; size - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        digest = mix(digest, word);
    }
    std::uint64_t tail = length;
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
template <bool padded = false>
inline std::uint64_t fast_title_digest(const KeyPlacement& hash, std::string_view title)
{
    return fold_text<padded>(hash.seed, title);
}

// Keys are placed by their texts alone: their hashes follow from them. A
// fold carries a difference in a word's high bits only into the digest's
// high bits, so the end spreads every bit over the low ones that pick the
// slot.
template <bool padded = false>
[[gnu::always_inline]] inline std::uint64_t fast_digest(const EntryKey& key, std::uint64_t title_digest)
{
    std::uint64_t digest;
    std::size_t label = key.label.size(), class_text = key.class_text.size();
    if (label <= WORD_TEXT_BYTES && class_text <= WORD_TEXT_BYTES) {
        // The high words are nearly always zero, and share one fold.
        TextWords label_words = words_of<padded>(key.label.data(), label);
        TextWords class_words = words_of<padded>(key.class_text.data(), class_text);
        digest = mix(mix(mix(title_digest, label_words.low ^ static_cast<std::uint64_t>(label) << 56),
                         class_words.low ^ static_cast<std::uint64_t>(class_text) << 56),
                     label_words.high ^ (class_words.high << 32 | class_words.high >> 32));
    } else {
        digest = fold_text<padded>(fold_text<padded>(title_digest, key.label), key.class_text);
    }
    digest = (digest ^ digest >> 29) * 0xBF58476D1CE4E5B9;
    return digest ^ digest >> 32;
}

// The bits in which two padded short texts of the same length differ.
[[gnu::always_inline]] inline WordPair padded_difference(const char* a, const char* b, std::size_t size)
{
    return (pair_at(a) ^ pair_at(b)) & text_mask(size);
}

// Whether two texts of the same length are equal, never reading outside
// them. Most texts are short: those of up to sixteen bytes are compared
// with two overlapping loads from each.
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, std::size_t size)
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

inline bool hash_matches(std::int16_t stored, std::int16_t given)
{
    return given == UNKNOWN_HASH || stored == given;
}

// Whether the entry has exactly this key, whose shape is given; the
// lengths are compared before any text, and for stored texts the hashes
// the key knows (held texts are compared at once: equal texts have equal
// hashes). Texts held in the entry are in the cache line just read; a
// title stored once is known by where it stands. `padded`: the key's
// texts are (above).
template <bool padded = false>
[[gnu::always_inline]] inline bool has_key(const BudgetEntry& entry, const EntryKey& key, std::uint32_t shape)
{
    if (entry.shape != shape)
        return false;
    std::size_t label = key.label.size(), class_text = key.class_text.size(), title = key.title.size();
    if (shape != STORED_SHAPE) {
        const char* held = entry.texts.held;
        if (padded && label <= WORD_TEXT_BYTES && class_text <= WORD_TEXT_BYTES && title <= WORD_TEXT_BYTES) {
            WordPair difference = padded_difference(held, key.label.data(), label)
                | padded_difference(held + label, key.class_text.data(), class_text)
                | padded_difference(held + label + class_text, key.title.data(), title);
            return (difference[0] | difference[1]) == 0;
        }
        return same_bytes(held, key.label.data(), label) && same_bytes(held + label, key.class_text.data(), class_text)
            && same_bytes(held + label + class_text, key.title.data(), title);
    }
    if (!hash_matches(entry.label_hash, key.label_hash) || !hash_matches(entry.class_hash, key.class_hash)
        || !hash_matches(entry.title_hash, key.title_hash))
        return false;
    const StoredTexts& stored = entry.texts.stored;
    if (stored.label_length != label || stored.class_length != class_text || stored.title_length != title)
        return false;
    return same_bytes(stored.texts, key.label.data(), label)
        && same_bytes(stored.texts + label, key.class_text.data(), class_text)
        && (stored.title == key.title.data() || same_bytes(stored.title, key.title.data(), title));
}

// A lookup that looks at more slots than this may be one of too many
// (entry_table.cc), and is told on the whole way.
inline constexpr std::uint64_t MOST_PROBES_PER_LOOKUP = 8;

inline std::uint64_t tag_of(std::uint64_t digest)
{
    return digest >> 32;
}

inline std::uint32_t entry_in(std::uint64_t slot)
{
    return static_cast<std::uint32_t>(slot);
}

// The entry a key held in entries has already, where the fast digest finds
// it within the probes that cannot be too long; NO_ENTRY for any other key,
// which then takes the whole way and is counted there. Most items come here
// and go no further, so this path stays short.
[[gnu::always_inline]] inline std::uint32_t held_entry(AggregationTree& tree, const EntryKey& key, std::uint32_t shape,
                                                       std::uint64_t digest)
{
    std::size_t mask = tree.slots.size() - 1;
    std::uint64_t tag = tag_of(digest);
    std::size_t i = digest & mask;
    for (std::uint64_t probes = 1; probes <= MOST_PROBES_PER_LOOKUP; ++probes, i = (i + 1) & mask) {
        std::uint64_t slot = tree.slots[i];
        if (slot == FREE_SLOT)
            return NO_ENTRY;
        if (tag_of(slot) == tag && has_key<true>(tree.entries[entry_in(slot)], key, shape)) {
            ++tree.placement.lookups;
            tree.placement.probes += probes;
            return entry_in(slot);
        }
    }
    return NO_ENTRY;
}

// Where a held key has an entry that held_entry finds, the amount is added
// there; NO_ENTRY: the key takes the whole way.
[[gnu::always_inline]] inline std::uint32_t add_to_held(AggregationTree& tree, const EntryKey& key, std::uint32_t shape,
                                                        std::uint64_t digest, float amount)
{
    std::uint32_t number = held_entry(tree, key, shape, digest);
    if (number != NO_ENTRY)
        add_amount(tree.entries[number], amount);
    return number;
}

// Whether the quick way is open to the keys of a record: the table keyed
// and placing keys on the fast digest, and the title's digest, once worked
// out, on that digest too. It is worked out here where it is not yet.
[[gnu::always_inline]] inline bool quick_way(AggregationTree& tree, RecordTitle& record, std::string_view title)
{
    if (!tree.placement.keyed || tree.placement.strong || (record.digested && record.strong))
        return false;
    if (!record.digested) {
        record.digest = fast_title_digest<true>(tree.placement, title);
        record.digested = true;
        record.strong = false;
    }
    return true;
}

// The first slot of a placed key's probe, in a table that has slots.
inline const std::uint64_t& first_slot(const AggregationTree& tree, const PlacedKey& placed)
{
    return tree.slots[placed.digest & (tree.slots.size() - 1)];
}

// place_any_key, the quick way for a key held in entries.
[[gnu::always_inline]] inline PlacedKey place_key(AggregationTree& tree, const EntryKey& key, std::uint32_t shape,
                                                  RecordTitle& record)
{
    if (shape == STORED_SHAPE || !quick_way(tree, record, key.title))
        return place_any_key(tree, key, shape, record);
    PlacedKey placed{fast_digest<true>(key, record.digest), shape, false};
    if (!tree.slots.empty())
        __builtin_prefetch(&first_slot(tree, placed));
    return placed;
}

// Asks for the entry that the first slot of the key's probe names, once
// that slot has arrived. Only the first: a key in the table is nearly
// always there, and any later slot lies in the same cache line or the next.
[[gnu::always_inline]] inline void prefetch_entry(const AggregationTree& tree, const PlacedKey& placed)
{
    if (tree.slots.empty() || placed.strong != tree.placement.strong)
        return;
    std::uint64_t slot = first_slot(tree, placed);
    if (slot != FREE_SLOT && tag_of(slot) == tag_of(placed.digest))
        __builtin_prefetch(&tree.entries[entry_in(slot)]);
}

// insert_any_placed after the quick way.
[[gnu::always_inline]] inline std::uint32_t insert_placed(AggregationTree& tree, const EntryKey& key,
                                                          const PlacedKey& placed, float amount)
{
    if (placed.shape != STORED_SHAPE && !placed.strong && !tree.placement.strong && !tree.slots.empty())
        if (std::uint32_t number = add_to_held(tree, key, placed.shape, placed.digest, amount); number != NO_ENTRY)
            return number;
    return insert_any_placed(tree, key, placed, amount);
}
