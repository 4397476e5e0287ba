// Scanning a large budget file in chunks, several threads at once, to the
// very result of one scan from its start.
#pragma once

#include <cstdint>
#include <optional>

#include "aggregation_tree.h"
#include "input_file.h"
#include "scan_tuning.h"

// The threads to scan with: ARK_THREADS when it is a whole number of at
// least 1, else the processors that the process may run on.
unsigned scan_threads();

// Scans the file, from where check_header left it, as scan_budget_file does:
// the same tree, or the same failure. The file must be a stored one of
// `size` bytes; chunks start near multiples of chunk_bytes.
void scan_budget_in_chunks(InputFile& file, bool excluded, AggregationTree& tree, std::uint64_t size,
                           unsigned threads, std::uint64_t chunk_bytes = CHUNK_BYTES);
