// The findings of one run, decided once when they are printed.
#include "findings.h"

#include <algorithm>
#include <tuple>

#include "inspection.h"

// Findings pass two limits, neither of which applies with verbose. While the run goes, add_finding
// keeps per file and code no more than the code's shown number and only counts the rest. At
// printing, decided_findings applies the same number to each code over all files together and sums
// both leftovers into one closing note per code. It works on a copy, so the gathered findings stay
// as they were.
void add_finding(Findings& findings, Finding finding)
{
    if (!findings.verbose) {
        auto in_file = [&](const Finding& f) { return f.file == finding.file && f.code == finding.code; };
        if (static_cast<std::size_t>(std::count_if(findings.kept.begin(), findings.kept.end(), in_file))
            >= code_info(finding.code).shown) {
            ++findings.counted[{finding.file, finding.code}];
            return;
        }
    }
    findings.kept.push_back(std::move(finding));
}

void withdraw_findings(Findings& findings, std::size_t file, Code code)
{
    // Both the kept findings and the count must go: a count left behind would still come out as a
    // hidden-findings note.
    std::erase_if(findings.kept, [&](const Finding& f) { return f.file == file && f.code == code; });
    findings.counted.erase({file, code});
}

// Excluded records are told only with --verbose, and their count is in the
// file's summary line already.
static void add_hidden_counts(std::vector<Finding>& shown, const std::uint64_t* hidden)
{
    for (std::size_t k = 0; k < static_cast<std::size_t>(Code::COUNT); ++k) {
        auto code = static_cast<Code>(k);
        if (hidden[k] == 0 || code == Code::EXCLUDED_RECORD)
            continue;
        // These notes are appended after the sort, so they stand last although their file index
        // would sort first.
        shown.push_back(Finding{Severity::NOTE, Code::HIDDEN_FINDINGS, NO_FILE_INDEX, NO_OFFSET,
                                count_of(hidden[k], "more finding") + " on " + code_info(code).things + " not shown",
                                {std::string("their code is ") + code_info(code).name},
                                {"--verbose shows them all"}});
    }
}

// NO_FILE_INDEX + 1 is 0: findings of no file sort first.
std::vector<Finding> decided_findings(const Findings& findings)
{
    std::vector<Finding> sorted = findings.kept;
    // Within a file, findings without an offset come before those with one; the stable sort leaves
    // ties in the order they were added.
    auto order = [](const Finding& f) { return std::tuple(f.file + 1, f.offset != NO_OFFSET, f.offset); };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Finding& a, const Finding& b) { return order(a) < order(b); });
    std::uint64_t shown[static_cast<std::size_t>(Code::COUNT)] = {};
    std::uint64_t hidden[static_cast<std::size_t>(Code::COUNT)] = {};
    // With a limit of 3, five findings in one file and two in the next: 3 and 2 are kept and 2
    // counted here; the loop below shows 3 and hides 2, so the note says 4.
    for (const auto& [where, count] : findings.counted)
        hidden[static_cast<std::size_t>(where.second)] += count;
    std::vector<Finding> decided;
    for (Finding& finding : sorted) {
        auto k = static_cast<std::size_t>(finding.code);
        if (!findings.verbose && shown[k] >= code_info(finding.code).shown) {
            ++hidden[k];
            continue;
        }
        ++shown[k];
        decided.push_back(std::move(finding));
    }
    add_hidden_counts(decided, hidden);
    return decided;
}
