// Writing the budget report: one fixed-column line per distinct item.
#pragma once

#include "aggregation_tree.h"
#include "report_layout.h"
#include "volume.h"

// Writes the tree's lines in post-order, asking the free-space guard before
// each line and skipping the lines it refuses. Ends with EXIT_TEXT_TOO_LONG,
// after writing the text, when a text is wider than its column.
void write_report(const AggregationTree& tree, const DataVolume& volume);
