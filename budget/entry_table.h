// The hash table by which the aggregation tree finds an item's entry from
// its key: how it places keys. Its slots, and the insertion of new entries
// it serves, are the tree's (aggregation_tree.h).
#pragma once

#include <cstdint>

struct EntryKey;

// How the hash table places keys. Both digests are keyed afresh for every
// run from the system's random source, so no file can be made in advance
// whose keys all land in one place. Should a probe sequence grow long all
// the same, the table is rebuilt once on the strong digest, which costs more
// per key but whose collisions cannot be found without its key.
struct TableHash {
    bool keyed = false;
    std::uint64_t seed = 0;           // for the fast digest
    std::uint64_t strong_key[2]{};    // for the strong digest
    bool strong = false;              // the strong digest places keys
    std::uint64_t lookups = 0;        // since the table was last built
    std::uint64_t probes = 0;         // slots looked at by those lookups
};

// The digest by which the table places a key, with the table's keys and on
// the digest it uses now.
std::uint64_t table_digest(const TableHash& hash, const EntryKey& key);
