// Writing the budget report: one fixed-column line per distinct item.
#pragma once

#include "aggregation_tree.h"
#include "volume.h"

// The text columns of a report line, in their order.
enum class ReportColumn { LABEL, CLASS, TITLE };

// Writes the tree's lines in post-order, asking the free-space guard before
// each line and skipping the lines it refuses. Ends with EXIT_TEXT_TOO_LONG,
// after writing the text, when a text is wider than its column.
void write_report(const AggregationTree& tree, const DataVolume& volume);
