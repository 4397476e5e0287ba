// ark_inspect report: the budget report as data. budget_summary's own
// steps run on the data directory as a check runs them, and each line of
// the report comes back with its texts and its total, in report order.
#pragma once

#include <string>

#include "record_writer.h"

// Writes the lines of the report budget_summary would write for PREFIX and
// FLAG, in the writer's format. When the program would end with another
// status than 0, the lines it would have written come first, then the
// check's findings and status line on standard error.
// @return the status budget_summary would end with
int show_report(const std::string& prefix, const std::string& flag, RecordWriter& writer);
