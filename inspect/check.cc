// ark_inspect check: runs a program's own steps on its arguments without
// making or changing its output, explains what they found, and gives the
// status the program would give.
#include "check.h"

#include <algorithm>
#include <cstdio>

#include "budget_run.h"
#include "data_file.h"
#include "failure_diagnosis.h"
#include "finding_output.h"
#include "free_space.h"
#include "inspection.h"
#include "paths.h"
#include "portfolio_run.h"
#include "progress.h"
#include "run_files.h"
#include "run_stop.h"
#include "system.h"
#include "text_escape.h"

static constexpr std::string_view BUDGET_PROGRAM = "budget_summary";
static constexpr std::string_view PORTFOLIO_PROGRAM = "portfolio_list";

// What each status tells the caller, in the words of the check's last line.
static const char* meaning_of(ExitStatus status)
{
    switch (status) {
    case EXIT_OK: return "everything was written";
    case EXIT_USAGE: return "not exactly three arguments";
    case EXIT_NO_DATA_FILE: return "the primary data file cannot be read";
    case EXIT_NO_OUTPUT_FILE: return "the output file cannot be made, or is a data file";
    case EXIT_NO_SECOND_FILE: return "the secondary data file was asked for and cannot be read";
    case EXIT_BAD_HEADER: return "a budget file does not begin with CR and a record mark";
    case EXIT_BAD_LINE: return "a line break stands where the record layout allows none";
    case EXIT_NO_MEMORY_ENTRY: return "no memory for the item being read";
    case EXIT_NO_MEMORY_ROOT: return "no memory for the first report entry";
    case EXIT_NO_MEMORY_LEFT:
    case EXIT_NO_MEMORY_RIGHT: return "no memory for a new report entry";
    case EXIT_NO_MEMORY_TEXT: return "no memory for paths and texts";
    case EXIT_TEXT_TOO_LONG: return "a report text is wider than its column";
    case EXIT_DISK_FULL: return "the output is incomplete: the data directory's volume is nearly full, or a write failed";
    }
    return "an unknown status";
}

bool is_checked_program(const std::string& name)
{
    return name == BUDGET_PROGRAM || name == PORTFOLIO_PROGRAM;
}

static void start_inspection(const std::string& program, const std::vector<std::string>& words, bool verbose,
                             bool keep_report)
{
    inspection = Inspection{};
    inspection.verbose = verbose;
    inspection.keep_report = keep_report;
    bool budget = program == BUDGET_PROGRAM;
    if (words.size() == 3)
        for (std::string_view name : {budget ? BUDGET_FILE : PORTFOLIO_FILE, budget ? BUDGET_SECOND_FILE : PORTFOLIO_SECOND_FILE})
            inspection.files.push_back(InspectedFile{.path = data_path(words[0], name)});
    space_ok = true;
}

static ExitStatus run_program(const std::string& program, const std::vector<std::string>& words)
{
    try {
        return run_steps(program == BUDGET_PROGRAM ? summarize_budget : list_portfolio, words);
    } catch (const RunStopped& stopped) {
        return stopped.status;
    }
}

// The flag is read by its first character alone.
static void check_flag(const std::vector<std::string>& words)
{
    if (words.size() != 3)
        return;
    const std::string& flag = words[2];
    const std::string& secondary = inspection.files[1].path;
    bool read = flag.starts_with('1');
    if (flag != "0" && flag != "1")
        add_finding(Severity::WARNING, FindingKind::ARGUMENT, NO_FILE_INDEX, NO_OFFSET,
                    "the flag " + quoted(flag) + " is read as " + (read ? "1" : "0")
                        + ": only a flag that begins with \"1\" reads the secondary file, so "
                        + quoted(name_part(secondary)) + (read ? " is" : " is not") + " read");
    if (!read && identity_of_path(secondary))
        add_finding(Severity::WARNING, FindingKind::ARGUMENT, 1, NO_OFFSET,
                    "this secondary file exists but is not read: the flag would have to begin with \"1\"");
}

struct CodePage {
    const char* name;
    const char* iconv_name;
};

// The code page whose letters the high bytes most likely are: DOS's put
// accented letters and box drawing where Latin-1 has its own letters.
static CodePage code_page_of(const InspectedFile& file)
{
    std::uint64_t box_and_accents = 0, latin_letters = 0;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        std::uint64_t count = file.high_bytes[byte - 0x80];
        if (byte <= 0xA5 || (byte >= 0xB0 && byte <= 0xDF))
            box_and_accents += count;
        if (byte >= 0xC0)
            latin_letters += count;
    }
    if (box_and_accents >= latin_letters)
        return {"DOS code page 437 or 850", "CP437"};
    return {"Latin-1 (ISO 8859-1) or Windows-1252", "LATIN1"};
}

static void check_files(bool budget)
{
    for (std::size_t index = 0; index < inspection.begun; ++index) {
        const InspectedFile& file = inspection.files[index];
        if (!budget && file.carriage_returns == 0 && file.size > 0)
            add_finding(Severity::WARNING, FindingKind::LINE_ENDS, index, NO_OFFSET,
                        file.line_feeds > 0 ? "the file has LF-only line ends: no CR begins or ends a record, "
                                              "so nothing of it is listed"
                                            : "the file holds no CR: no record begins, so nothing of it is listed");
        if (file.text_bytes_outside_ascii == 0)
            continue;
        std::string message = std::to_string(file.text_bytes_outside_ascii) + " bytes of the texts "
                              + (budget ? "that count" : "that columns show")
                              + " lie outside printable ASCII and are written as they stand";
        if (std::any_of(std::begin(file.high_bytes), std::end(file.high_bytes), [](std::uint64_t n) { return n > 0; })) {
            CodePage page = code_page_of(file);
            message += std::string("; they look like ") + page.name + " (iconv -f " + page.iconv_name
                       + " -t UTF-8 turns the output into UTF-8)";
        }
        add_finding(Severity::WARNING, FindingKind::TEXT_BYTES, index, NO_OFFSET, message);
    }
}

// "1 record", "2 records".
static std::string count_of(std::uint64_t count, const char* thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// The report is written only by a run that reaches its end, or stops in it.
static void print_summary(bool budget, ExitStatus status)
{
    for (std::size_t index = 0; index < inspection.begun; ++index) {
        const InspectedFile& file = inspection.files[index];
        std::string line = terminal_text(file.path) + ": " + count_of(file.records, "record");
        if (budget)
            line += " (" + std::to_string(file.excluded_records) + " excluded by their mark), "
                    + count_of(file.items_counted, "item") + " counted, "
                    + std::to_string(file.items_excluded + file.items_not) + " not counted";
        else
            line += ": " + std::to_string(file.listed) + " listed, " + std::to_string(file.held)
                    + " held (field 13 begins with H or I), " + std::to_string(file.excluded_records)
                    + " excluded by 0x01";
        std::printf("%s\n", line.c_str());
    }
    if (!budget || inspection.begun == 0)
        return;
    std::string items = count_of(inspection.first_items.size(), "distinct item");
    if (status == EXIT_OK || status == EXIT_TEXT_TOO_LONG || status == EXIT_DISK_FULL)
        std::printf("report: %s, %s\n", items.c_str(), count_of(inspection.report_lines, "line").c_str());
    else
        std::printf("report: not written (%s so far)\n", items.c_str());
}

ExitStatus dry_run(const std::string& program, const std::vector<std::string>& words, bool verbose,
                   bool keep_report)
{
    start_inspection(program, words, verbose, keep_report);
    check_flag(words);
    ExitStatus status = run_program(program, words);
    end_progress();
    diagnose_failure(CheckedRun{program, words, status});
    check_files(program == BUDGET_PROGRAM);
    return status;
}

void print_status(std::FILE* to, const std::string& program, ExitStatus status)
{
    std::fprintf(to, "%s: status %d: %s\n", program.c_str(), static_cast<int>(status), meaning_of(status));
}

ExitStatus check(const std::string& program, const std::vector<std::string>& words, bool verbose)
{
    bool budget = program == BUDGET_PROGRAM;
    ExitStatus status = dry_run(program, words, verbose);
    print_findings(stdout, program);
    print_summary(budget, status);
    print_status(stdout, program, status);
    return status;
}
