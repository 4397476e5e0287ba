// The findings of one run: added as the run goes, withdrawn where a later
// rule explains them otherwise, and decided once, when they are printed:
// which are shown and how many of each code are only counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "finding_codes.h"

enum class Severity { ERROR, WARNING, NOTE };

inline constexpr std::size_t NO_FILE_INDEX = SIZE_MAX;
inline constexpr std::uint64_t NO_OFFSET = UINT64_MAX;

// What a person reads first is the summary: what is wrong, in a few words.
// The notes give the rule, the bytes and the offsets; the help says what to
// do, with the command that does it where there is one.
struct Finding {
    Severity severity;
    Code code;
    std::size_t file;        // index in Inspection::files, or NO_FILE_INDEX
    std::uint64_t offset;    // in that file, or NO_OFFSET
    std::string summary;
    std::vector<std::string> notes = {};
    std::vector<std::string> help = {};
};

// Of each file and code, no more findings are kept than the code shows
// without --verbose: those beyond are only counted, so that a file with a
// million of one kind needs no memory for them.
struct Findings {
    bool verbose = false;
    std::vector<Finding> kept;
    std::map<std::pair<std::size_t, Code>, std::uint64_t> counted;  // beyond those kept, by file and code
};

void add_finding(Findings& findings, Finding finding);

// A later rule explains the findings of the code in the file (NO_FILE_INDEX
// for those of no file): they are neither shown nor counted.
void withdraw_findings(Findings& findings, std::size_t file, Code code);

// The findings to print, in order: those of no file first, then each file's
// by offset; beyond each code's limit, a finding that says how many more
// there are.
std::vector<Finding> decided_findings(const Findings& findings);
