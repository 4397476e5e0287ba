// Printing findings as compilers print them, for people, or as JSON Lines
// for editors and scripts; with the files' summaries and the status line.
#include "finding_output.h"

#include "file_position.h"
#include "inspection.h"
#include "text_escape.h"

// Writes findings, file summaries and the predicted status to a stream, either as text or as one
// JSON object to a line. print_findings, print_summary and print_status each choose the form from
// style.format, and all of them only read the Inspection. For findings, the byte offsets are first
// turned into lines and columns, with one pass over each file, and then each finding is printed
// with its place. Paths and finding texts are escaped for the chosen form on the way out.
static const char* const severity_words[] = {"error", "warning", "note"};

// The colours and weights GCC and Clang use, so that a terminal shows
// ark_inspect's findings as it shows a compiler's.
static constexpr const char* BOLD = "\033[1m";
static constexpr const char* RESET = "\033[0m";
// Indexed by Severity, as severity_words is: error, warning, note. A new severity needs an entry
// at the same position in both arrays.
static const char* const severity_colors[] = {"\033[1;31m", "\033[1;35m", "\033[1;36m"};
static constexpr const char* HELP_COLOR = "\033[1;32m";

// Without colour the text comes back unchanged, so callers need no test of their own. With colour,
// RESET follows each piece, so no colour runs on into the next one.
static std::string painted(const FindingStyle& style, const char* color, const std::string& text)
{
    return style.color ? color + text + RESET : text;
}

static std::string meaning_of(ExitStatus status)
{
    // The range is tested before the lookup, since a status without an entry would read outside
    // STATUS_MEANINGS.
    return status >= 0 && status < static_cast<int>(std::size(STATUS_MEANINGS)) ? std::string(STATUS_MEANINGS[status])
                                                                                : "an unknown status";
}

// The line and column of every offset a finding stands at, each file read
// once; by the index of the file.
static std::vector<Places> places_of_findings(const Inspection& inspection, const std::vector<Finding>& findings)
{
    // Every file gets an entry, even one without findings, so that the result can be indexed by
    // finding.file. A file with no offsets is not opened at all, because lines_and_columns returns
    // at once for an empty list.
    std::vector<Places> places;
    for (std::size_t index = 0; index < inspection.files.size(); ++index) {
        std::vector<std::uint64_t> offsets;
        for (const Finding& finding : findings)
            if (finding.file == index && finding.offset != NO_OFFSET)
                offsets.push_back(finding.offset);
        places.push_back(lines_and_columns(inspection.files[index].path, offsets));
    }
    return places;
}

static std::string json_list(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (const std::string& text : texts)
        out += (out.size() > 1 ? "," : "") + json_string(text);
    return out + "]";
}

// An unknown number is written as null, so that a reader cannot take it for a real 0.
static std::string json_number(bool known, std::uint64_t number)
{
    return known ? std::to_string(number) : "null";
}

static void print_json(std::FILE* to, const std::string& program, const Inspection& inspection, const Finding& finding,
                       LineColumn place)
{
    // A finding about no file has null for its file. Line and column are null together when the
    // place is unknown, while the offset is still given if there is one.
    bool in_file = finding.file != NO_FILE_INDEX;
    std::string line = "{\"type\":\"finding\",\"program\":" + json_string(program) + ",\"file\":"
                       + (in_file ? json_string(path_text(inspection.files[finding.file].path)) : "null")
                       + ",\"line\":" + json_number(place.line > 0, place.line)
                       + ",\"column\":" + json_number(place.line > 0, place.column)
                       + ",\"offset\":" + json_number(finding.offset != NO_OFFSET, finding.offset)
                       + ",\"severity\":\"" + severity_words[static_cast<int>(finding.severity)]
                       + "\",\"code\":\"" + code_info(finding.code).name + "\",\"summary\":"
                       + json_string(finding.summary) + ",\"notes\":" + json_list(finding.notes)
                       + ",\"help\":" + json_list(finding.help) + "}\n";
    // The object goes out in a single call with its line feed at the end, which keeps one object
    // to a line.
    std::fputs(line.c_str(), to);
}

// Every text of a finding is escaped: a path or a field may hold any byte,
// and none of them may move the cursor or split the finding's lines.
static void print_text(std::FILE* to, const std::string& program, const Inspection& inspection, const Finding& finding,
                       LineColumn place, const FindingStyle& style)
{
    // A finding about no file starts with the program's name instead. With a place the line begins
    // "path:3:7: error:", the form that editors recognise in compiler output. If the file could
    // not be read as far as the offset, it begins "path: byte offset 40: error:".
    std::string where = finding.file == NO_FILE_INDEX ? program : terminal_text(inspection.files[finding.file].path);
    if (place.line > 0)
        where += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
    else if (finding.offset != NO_OFFSET)
        where += ": byte offset " + std::to_string(finding.offset);
    auto severity = static_cast<int>(finding.severity);
    std::string line = painted(style, BOLD, where + ":") + " "
                       + painted(style, severity_colors[severity], std::string(severity_words[severity]) + ":") + " "
                       + terminal_text(finding.summary) + " [" + code_info(finding.code).name + "]\n";
    for (const std::string& note : finding.notes)
        line += "  " + painted(style, severity_colors[static_cast<int>(Severity::NOTE)], "note:") + " "
                + terminal_text(note) + "\n";
    for (const std::string& help : finding.help)
        line += "  " + painted(style, HELP_COLOR, "help:") + " " + terminal_text(help) + "\n";
    std::fputs(line.c_str(), to);
}

void print_findings(std::FILE* to, const std::string& program, const Inspection& inspection,
                    const FindingStyle& style)
{
    std::vector<Finding> findings = decided_findings(inspection.findings);
    // Places are looked up for the same list that is printed below. Using inspection.findings here
    // could leave out an offset that the loop then asks for.
    std::vector<Places> places = places_of_findings(inspection, findings);
    for (const Finding& finding : findings) {
        bool placed = finding.file != NO_FILE_INDEX && finding.offset != NO_OFFSET;
        LineColumn place = placed ? places[finding.file].at(finding.offset) : LineColumn{};
        if (style.format == FindingFormat::JSON)
            print_json(to, program, inspection, finding, place);
        else
            print_text(to, program, inspection, finding, place, style);
    }
}

// What the report comes to is known only of a run that reaches it.
static bool report_written(ExitStatus status)
{
    return status == EXIT_OK || status == EXIT_TEXT_TOO_LONG || status == EXIT_DISK_FULL;
}

// A budget record counts from its mark on, for the items it gives before
// the file ends or the run stops; a portfolio record only once it ends.
static std::uint64_t records_of(const InspectedFile& file, bool budget)
{
    return budget ? file.records_begun : file.records_ended;
}

static std::string file_summary(const InspectedFile& file, bool budget)
{
    std::string line = count_of(records_of(file, budget), "record");
    // Items left out for either reason are added together: 4 in items_excluded and 2 in items_not
    // show as "6 not counted".
    if (budget)
        return line + " (" + std::to_string(file.excluded_records) + " excluded by their mark), "
               + count_of(file.items_counted, "item") + " counted, "
               + std::to_string(file.items_excluded + file.items_not) + " not counted";
    return line + ": " + std::to_string(file.listed) + " listed, " + std::to_string(file.held)
           + " held (field 13 begins with H or I), " + std::to_string(file.excluded_records) + " excluded by 0x01";
}

static void print_json_summary(std::FILE* to, const std::string& program, const Inspection& inspection, bool budget,
                               ExitStatus status)
{
    // Only files that the run began are summed up, so begun must never exceed the number of files.
    // A secondary file that was not reached gets no object.
    for (std::size_t index = 0; index < inspection.begun; ++index) {
        const InspectedFile& file = inspection.files[index];
        std::string line = "{\"type\":\"file\",\"program\":" + json_string(program) + ",\"file\":"
                           + json_string(path_text(file.path)) + ",\"records\":" + std::to_string(records_of(file, budget))
                           + ",\"excluded\":" + std::to_string(file.excluded_records);
        if (budget)
            line += ",\"items_counted\":" + std::to_string(file.items_counted)
                    + ",\"items_not_counted\":" + std::to_string(file.items_excluded + file.items_not);
        else
            line += ",\"listed\":" + std::to_string(file.listed) + ",\"held\":" + std::to_string(file.held);
        std::fputs((line + "}\n").c_str(), to);
    }
    // The report's object is left out for a run that stopped before its report, whereas the text
    // form prints a line for that case. The casts and %zu match the argument types, which fprintf
    // cannot check for itself.
    if (budget && inspection.begun > 0 && report_written(status))
        std::fprintf(to, "{\"type\":\"report\",\"program\":%s,\"distinct_items\":%zu,\"lines\":%llu}\n",
                     json_string(program).c_str(), inspection.report.first_items.size(),
                     static_cast<unsigned long long>(inspection.report.lines));
}

void print_summary(std::FILE* to, const std::string& program, const Inspection& inspection, ExitStatus status,
                   const FindingStyle& style)
{
    // The program's name alone decides which counters are shown, so it must be exactly
    // BUDGET_PROGRAM for a budget run.
    bool budget = program == BUDGET_PROGRAM;
    if (style.format == FindingFormat::JSON) {
        print_json_summary(to, program, inspection, budget, status);
        return;
    }
    for (std::size_t index = 0; index < inspection.begun; ++index) {
        const InspectedFile& file = inspection.files[index];
        std::fprintf(to, "%s: %s\n", terminal_text(file.path).c_str(), file_summary(file, budget).c_str());
    }
    // A portfolio run has no report line, and neither has a budget run that began no file.
    if (!budget || inspection.begun == 0)
        return;
    std::string items = count_of(inspection.report.first_items.size(), "distinct item");
    // A run that stopped early still tells how many distinct items it had met, but no line count,
    // because the report was not reached.
    if (report_written(status))
        std::fprintf(to, "report: %s, %s\n", items.c_str(), count_of(inspection.report.lines, "line").c_str());
    else
        std::fprintf(to, "report: not written (%s so far)\n", items.c_str());
}

// An output that may refuse writes leaves two outcomes, which the check
// cannot tell apart without writing.
static constexpr char NO_STATUS[] = "no status is predicted: a data file the run would read holds nothing stored";

std::string status_words(std::optional<ExitStatus> predicted)
{
    // Gives the status and its meaning without a program name or colour, or NO_STATUS where there
    // is no prediction.
    return predicted ? "status " + std::to_string(*predicted) + ": " + meaning_of(*predicted) : NO_STATUS;
}

void print_status(std::FILE* to, const std::string& program, const Inspection& inspection,
                  std::optional<ExitStatus> predicted, const FindingStyle& style)
{
    // Without a prediction the JSON object keeps the same keys with null for the status, so that
    // scripts need only one shape. Returning here also makes it valid to read *predicted below.
    if (!predicted) {
        if (style.format == FindingFormat::JSON)
            std::fprintf(to, "{\"type\":\"status\",\"program\":%s,\"status\":null,\"meaning\":%s,\"if_writes_refused\":null}\n",
                         json_string(program).c_str(), json_string(NO_STATUS).c_str());
        else
            std::fprintf(to, "%s: %s\n", program.c_str(), NO_STATUS);
        return;
    }
    ExitStatus status = *predicted;
    // Only a run predicted to succeed can end in two ways, and only when refusing_output is set.
    // Any other status stands whatever the output does, so if_writes_refused is null for it.
    bool either = status == EXIT_OK && !inspection.refusing_output.empty();
    if (style.format == FindingFormat::JSON) {
        // The strings behind these c_str() pointers are temporaries that live until the end of the
        // whole call, so they must be built inside it. A pointer stored beforehand would dangle.
        std::fprintf(to, "{\"type\":\"status\",\"program\":%s,\"status\":%d,\"meaning\":%s,\"if_writes_refused\":%s}\n",
                     json_string(program).c_str(), static_cast<int>(status), json_string(meaning_of(status)).c_str(),
                     either ? std::to_string(EXIT_DISK_FULL).c_str() : "null");
        return;
    }
    std::string line = program + ": " + painted(style, BOLD, "status " + std::to_string(status)) + ": "
                       + meaning_of(status);
    // The text form says in words what if_writes_refused holds in JSON: EXIT_DISK_FULL is the
    // status if a write is refused.
    if (either)
        line += ", if the system takes the writes; status " + std::to_string(EXIT_DISK_FULL) + " if it refuses one";
    std::fprintf(to, "%s\n", line.c_str());
}
