// What `ark_inspect check --format json` found, read with a JSON parser:
// each finding by its place, severity and code, so that a test states
// what was found and where without pinning the words that say it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_program.h"

struct CheckedFindings {
    ProgramRun run;
    std::vector<nlohmann::json> objects = {};  // every line, parsed
    // Each finding as "FILE:LINE:COLUMN: SEVERITY [code]", or "FILE: ..." for
    // one with no place in its file and "PROGRAM: ..." for one of no file;
    // the directory's path stands as "P".
    std::vector<std::string> findings = {};
};

// Runs `ark_inspect check --format json` with the words, in a directory
// whose path `directory` stands for in the findings.
CheckedFindings check_findings(const std::vector<std::string>& words, const std::string& directory,
                               const std::string& console);

// The summary, notes and help of every finding, one text.
std::string finding_texts(const CheckedFindings& checked);

// What each file's summary counted, as "FILE: KEY VALUE, ..." in the order
// of the keys, the directory's path as "P".
std::vector<std::string> file_counts(const CheckedFindings& checked, const std::string& directory);

// The objects of the type ("finding", "file", "report", "status").
std::vector<nlohmann::json> objects_of(const CheckedFindings& checked, const std::string& type);
