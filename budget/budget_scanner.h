// Splitting a budget file into records, fields and items, and feeding every
// counted item to the aggregation tree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "aggregation_tree.h"
#include "input_file.h"

// Reads the two bytes that open a budget file: CR, then LF or 0x01.
// Ends with EXIT_BAD_HEADER otherwise, an empty file included.
// @return true when the first record is excluded (0x01).
bool check_header(InputFile& file);

// Scans the file from its first record to its end. Ends with EXIT_BAD_LINE
// on a line break at a field count the layout does not allow, and with a
// memory status when memory runs out. The first `in_tree_already` items
// that count are in the tree already, from an earlier scan of the same
// bytes, and are passed over.
void scan_budget_file(InputFile& file, bool excluded, AggregationTree& tree, std::size_t in_tree_already = 0);

// A counted item of a scan into a table of its own: the entry it went to
// and its amount, kept in the order of the file.
struct CountedItem {
    std::uint32_t entry;
    float amount;
};

// A scan that can stop where its range ends and go on once the range is
// extended, for a file scanned in parts.
struct Scan;
struct ScanEnd {
    void operator()(Scan* scan) const;
};
using ScanPointer = std::unique_ptr<Scan, ScanEnd>;

// A scan of the file from the start of a record (just after its mark),
// excluded or not. Each counted item goes to the tree and, given counted,
// is noted there as well.
ScanPointer start_scan(InputFile& file, bool excluded, AggregationTree& tree,
                       std::vector<CountedItem>* counted);

// Scans until the file, or the range, has no more bytes. Ends like
// scan_budget_file, but leaves running out of memory to the caller.
void scan_blocks(Scan& scan);

// Whether the scan stands where a record has just begun, excluded or not:
// the state in which a scan starts.
bool at_record_start(const Scan& scan, bool excluded);
