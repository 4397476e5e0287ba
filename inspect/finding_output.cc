// Printing findings as editors and terminals read them:
// FILE:LINE:COLUMN: SEVERITY: MESSAGE.
#include "finding_output.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "file_position.h"
#include "inspection.h"
#include "text_escape.h"

// Findings that belong to no file come first, then each file's in its
// order, with the line and column of their offsets (NO_FILE_INDEX + 1 is 0).
void print_findings(std::FILE* to, const std::string& program)
{
    static const char* const severity_words[] = {"error", "warning", "note"};
    auto order = [](const Finding& f) { return std::tuple(f.file + 1, f.offset != NO_OFFSET, f.offset); };
    std::stable_sort(inspection.findings.begin(), inspection.findings.end(),
                     [&](const Finding& a, const Finding& b) { return order(a) < order(b); });
    std::map<std::pair<std::size_t, std::uint64_t>, LineColumn> places;
    for (std::size_t index = 0; index < inspection.files.size(); ++index) {
        std::vector<std::uint64_t> offsets;
        for (const Finding& finding : inspection.findings)
            if (finding.file == index && finding.offset != NO_OFFSET)
                offsets.push_back(finding.offset);
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        std::vector<LineColumn> found = lines_and_columns(inspection.files[index].path, offsets);
        for (std::size_t i = 0; i < offsets.size(); ++i)
            places[{index, offsets[i]}] = found[i];
    }
    for (const Finding& finding : inspection.findings) {
        std::string where = finding.file == NO_FILE_INDEX ? program : terminal_text(inspection.files[finding.file].path);
        if (finding.offset != NO_OFFSET) {
            LineColumn place = places[{finding.file, finding.offset}];
            if (place.line > 0)
                where += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
            else
                where += ": byte offset " + std::to_string(finding.offset);
        }
        std::fprintf(to, "%s: %s: %s\n", where.c_str(), severity_words[static_cast<int>(finding.severity)],
                    finding.message.c_str());
    }
    static const char* const kind_words[] = {"failures", "records excluded by their mark", "labels beginning with \"Not\"",
                                             "amounts", "cut-off items", "records with a field count other than 23",
                                             "line ends", "texts", "arguments"};
    for (std::size_t k = 0; k < static_cast<std::size_t>(FindingKind::KIND_COUNT); ++k)
        if (inspection.hidden[k] > 0 && k != static_cast<std::size_t>(FindingKind::EXCLUDED_RECORD))
            std::fprintf(to, "%s: note: %llu more findings on %s not shown (--verbose shows them all)\n", program.c_str(),
                        static_cast<unsigned long long>(inspection.hidden[k]), kind_words[k]);
}

