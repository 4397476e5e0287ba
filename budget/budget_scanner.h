// Splitting a budget file into records, fields and items, and feeding every
// counted item to the aggregation tree.
#pragma once

#include "aggregation_tree.h"
#include "input_file.h"

// Reads the two bytes that open a budget file: CR, then LF or 0x01.
// Ends with EXIT_BAD_HEADER otherwise, an empty file included.
// @return true when the first record is excluded (0x01).
bool check_header(InputFile& file);

// Scans the file from its first record to its end. Ends with EXIT_BAD_LINE
// on a line break at a field count the layout does not allow, and with a
// memory status when memory runs out.
void scan_budget_file(InputFile& file, bool excluded, AggregationTree& tree);
