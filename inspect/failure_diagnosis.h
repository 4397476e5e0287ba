// Why a run ended with a status that no step explained as it happened:
// found out afterwards, from the arguments, the paths and the volume.
#pragma once

#include <string>
#include <vector>

#include "exit_status.h"
#include "inspection.h"

struct CheckedRun {
    std::string program;              // budget_summary or portfolio_list
    std::vector<std::string> words;   // its arguments
    ExitStatus status;
};

// Adds the findings that explain the status, where the run itself did not.
void diagnose_failure(Inspection& inspection, const CheckedRun& run);

// A data file saved as UTF-16 (two bytes per character, as Notepad's
// "Unicode" writes it) is told as such, with the way back; its other
// findings follow from it.
// @return whether the file is one
bool check_utf16(Inspection& inspection, std::size_t index);
