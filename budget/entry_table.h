// The hash table by which the aggregation tree finds an item's entry from
// its key: how it places keys, and the insertion of items it serves. Its
// slots are the tree's (aggregation_tree.h).
#pragma once

#include <cstdint>

struct AggregationTree;
struct EntryKey;
struct RecordTitle;

// How the hash table places keys. Both digests are keyed afresh for every
// run from the system's random source, so no file can be made in advance
// whose keys all land in one place. Should a probe sequence grow long all
// the same, the table is rebuilt once on the strong digest, which costs more
// per key but whose collisions cannot be found without its key.
struct KeyPlacement {
    bool keyed = false;
    std::uint64_t seed = 0;           // for the fast digest
    std::uint64_t strong_key[2]{};    // for the strong digest
    bool strong = false;              // the strong digest places keys
    std::uint64_t lookups = 0;        // since the table was last built
    std::uint64_t probes = 0;         // slots looked at by those lookups
};

// The digest by which the table places a key, with the table's keys and on
// the digest it uses now.
std::uint64_t table_digest(const KeyPlacement& hash, const EntryKey& key);

// Adds the amount, in single precision, to the entry with an equal key, or
// makes a new entry with that key and amount; given the record's title, a
// new entry shares the title already stored for the record. Hashes left
// UNKNOWN_HASH are worked out from the texts, and only for a new entry:
// equal texts have equal hashes, so finding an entry needs no hash. Ends with
// EXIT_NO_MEMORY_ROOT, _LEFT or _RIGHT, by where the new entry would be
// linked, when memory runs out; the tree then holds what it held before.
// @return the number of the entry.
std::uint32_t insert_entry(AggregationTree& tree, const EntryKey& key, float amount, RecordTitle* title = nullptr);

// A key's digest as the table placed keys when it was worked out, so that
// the key's slot can be asked for before the key is looked up, and the
// key's shape (shape_of).
struct PlacedKey {
    std::uint64_t digest;
    std::uint32_t shape;
    bool strong;  // worked out on the strong digest
};

// The key of this shape placed, and the first slot of its probe asked for;
// given the record's title, the title's digest is worked out once for all
// its items. The whole way, for any key; entry_lookup.h has place_key,
// the quick way for held keys.
PlacedKey place_any_key(AggregationTree& tree, const EntryKey& key, std::uint32_t shape, RecordTitle& title);

// insert_entry for a key placed already, which is held in entries (its
// title is never stored), the whole way; entry_lookup.h has insert_placed,
// which tries the quick way first.
std::uint32_t insert_any_placed(AggregationTree& tree, const EntryKey& key, const PlacedKey& placed, float amount);

// Lets go of the hash table once no more items are to come: the report
// needs the entries alone, and the room the table took is free for it.
void end_lookups(AggregationTree& tree);
