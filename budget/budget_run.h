// One run of budget_summary, from its command line to its exit status.
#pragma once

#include <string>
#include <vector>

#include "exit_status.h"

// Totals the budget files that the three words name into the report, or
// ends the process with the status of the step that failed. Run it with
// run_process, which gives running out of memory its status.
ExitStatus summarize_budget(const std::vector<std::string>& words);
