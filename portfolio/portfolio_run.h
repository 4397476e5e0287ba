// One run of portfolio_list, from its command line to its exit status.
#pragma once

#include <string>
#include <vector>

#include "exit_status.h"

// Lists the portfolio files that the three words name into the output, or
// ends the process with the status of the step that failed. Run it with
// run_process, which gives running out of memory its status.
ExitStatus list_portfolio(const std::vector<std::string>& words);
