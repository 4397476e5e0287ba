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

// What a search for where a record starts found.
struct RecordStartSearch {
    enum Found { FOUND, NONE, FILE_END, UNREADABLE } found;
    ChunkStart start;    // FOUND: just after the record's mark
    std::uint64_t stop;  // just past the last byte looked at; FILE_END and
                         // UNREADABLE: where the file ended or could not be read
};

// Looks from `from` on, for a stretch of the file, for the first record
// start that is certain: a CR that ends a record, then a mark. The scan's
// state at `from` is not known, so the field counts it may have reached
// are followed together, one pass over the bytes, and a CR counts once no
// count that the layout allows makes it field 9's content. Only a count
// that fails the scan at a line break is let go of; should none be left,
// no start is found, since a scan fails there. A file of `size` bytes is
// not read past its end.
RecordStartSearch find_record_start(const InputFile& file, std::uint64_t from, std::uint64_t size);

// Scans the file, from where check_header left it, as scan_budget_file does:
// the same tree, or the same failure. The file must be a stored one of
// `size` bytes; chunks start near multiples of chunk_bytes.
void scan_budget_in_chunks(InputFile& file, bool excluded, AggregationTree& tree, std::uint64_t size,
                           unsigned threads, std::uint64_t chunk_bytes = CHUNK_BYTES);
