// ark_inspect check: runs a program's own steps on its arguments without
// making or changing its output, explains what they found, and gives the
// status the program would give; or checks both programs on a data
// directory at once.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "finding_output.h"
#include "inspection.h"

// Whether the name is one of the two programs check can run.
bool is_checked_program(const std::string& name);

struct DryRun {
    Inspection inspection;
    // The status the program would end with; none where a data file the
    // run would read holds nothing stored, which the check does not read.
    std::optional<ExitStatus> status = EXIT_OK;
};

// What check and report exit with when they predict no status.
inline constexpr int NOT_PREDICTED = 66;

inline int exit_status_of(const DryRun& run)
{
    return run.status ? *run.status : NOT_PREDICTED;
}

// Runs the program's steps on its arguments without making or changing
// its output, and gathers the findings that explain what they did (and,
// given report_texts, the texts of each report line as it is put together).
DryRun dry_run(const std::string& program, const std::vector<std::string>& words, bool verbose,
               std::deque<ReportTexts>* report_texts = nullptr);

// Runs the check and prints its findings, summary and status line.
// @return the status the program would end with, or NOT_PREDICTED
int check(const std::string& program, const std::vector<std::string>& words, bool verbose,
                 const FindingStyle& style);

// What a check of a whole directory ends with, for scripts.
enum DirectoryVerdict { DIRECTORY_CLEAN = 0, DIRECTORY_WARNINGS = 1, DIRECTORY_ERRORS = 3 };

// Checks both programs on the directory, each with its secondary file
// where there is one, and prints what each found.
DirectoryVerdict check_directory(const std::string& prefix, bool verbose, const FindingStyle& style);
