// Scanning a large budget file in chunks, several threads at once, to the
// very result of one scan from its start.
#pragma once

#include <cstdint>
#include <optional>

#include "aggregation_tree.h"
#include "input_file.h"

// Files smaller than this are scanned in one thread: starting threads and
// merging their work would cost more than it gains.
inline constexpr std::uint64_t THREADED_MIN_BYTES = 8u << 20;

// Chunks start near multiples of this offset.
inline constexpr std::uint64_t CHUNK_BYTES = 2u << 20;

// The threads to scan with: ARK_THREADS when it is a whole number of at
// least 1, else the processors that the process may run on.
unsigned scan_threads();

// Where a chunk's scan starts: just after the mark that begins a record,
// and whether that record is excluded.
struct ChunkStart {
    std::uint64_t offset;
    bool excluded;
};

// The first place from `from` on, before `to`, where a record likely
// starts: a CR and a mark, then a record that has fields and ends where a
// record may end. Inside field 9, where line breaks are content, such a
// record would need a line break at a field count that the layout forbids.
// @return none when no such place is found, or the file cannot be read.
std::optional<ChunkStart> likely_record_start(const InputFile& file, std::uint64_t from, std::uint64_t to);

// Scans the file, from where check_header left it, as scan_budget_file does:
// the same tree, or the same failure. The file must be a stored one of
// `size` bytes; chunks start near multiples of chunk_bytes.
void scan_budget_in_chunks(InputFile& file, bool excluded, AggregationTree& tree, std::uint64_t size,
                           unsigned threads, std::uint64_t chunk_bytes = CHUNK_BYTES);
