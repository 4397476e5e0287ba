// ark_inspect check: runs a program's own steps on its arguments without
// making or changing its output, explains what they found, and gives the
// status the program would give.
#include "check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "budget_run.h"
#include "copy_damage.h"
#include "data_file.h"
#include "failure_diagnosis.h"
#include "inspection.h"
#include "mend.h"
#include "output_file.h"
#include "paths.h"
#include "portfolio_run.h"
#include "progress.h"
#include "records.h"
#include "run_files.h"
#include "run_stop.h"
#include "standard_output.h"
#include "system.h"
#include "text_escape.h"
#include "watched_run.h"

static constexpr std::size_t TAIL_BYTES = 1 << 16;

bool is_checked_program(const std::string& name)
{
    return name == BUDGET_PROGRAM || name == PORTFOLIO_PROGRAM;
}

// The program's primary data file, then its secondary one.
static std::array<std::string_view, 2> data_files_of(std::string_view program)
{
    if (program == BUDGET_PROGRAM)
        return {BUDGET_FILE, BUDGET_SECOND_FILE};
    return {PORTFOLIO_FILE, PORTFOLIO_SECOND_FILE};
}

// The files are named before the run opens either, so that a finding can
// stand at a file the run never opened.
static Inspection new_inspection(const std::string& program, const std::vector<std::string>& words, bool verbose)
{
    Inspection inspection;
    inspection.findings.verbose = verbose;
    if (words.size() == 3) {
        inspection.prefix = words[0];
        for (std::string_view name : data_files_of(program))
            inspection.files.push_back(InspectedFile{.path = data_path(words[0], name)});
    }
    return inspection;
}

// The program's own steps, run in this process. A run that stops leaves
// its output open, with what it wrote last still in the output's buffer:
// here the run's end writes and closes it, as the program's exit would.
static ExitStatus run_steps(const std::string& program, const std::vector<std::string>& words)
{
    try {
        return (program == BUDGET_PROGRAM ? summarize_budget : list_portfolio)(words);
    } catch (const RunFailure& failure) {
        close_output_file();
        return stopped_status(failure);
    }
}

// A data file read by the program's scanner or lister alone, without its
// driver: the status it would stop with, or EXIT_OK.
static ExitStatus read_file_alone(InputFile& file, const std::string& program, const std::string& path)
{
    try {
        read_data_file(file, program == BUDGET_PROGRAM ? FileKind::BUDGET : FileKind::PORTFOLIO, path);
        return EXIT_OK;
    } catch (const RunFailure& failure) {
        return stopped_status(failure);
    }
}

// The flag is read by its first character alone. A secondary file that is
// not read matters only where the primary one is there to be read.
static void check_flag(Inspection& inspection, const std::vector<std::string>& words)
{
    if (words.size() != 3)
        return;
    const std::string& flag = words[2];
    const std::string& secondary = inspection.files[1].path;
    bool read = flag.starts_with('1');
    if (flag != "0" && flag != "1")
        add_finding(inspection.findings,
                    {Severity::WARNING, Code::FLAG, NO_FILE_INDEX, NO_OFFSET,
                     "the flag " + quoted(flag) + " is read as " + (read ? "1" : "0"),
                     {"only a flag that begins with \"1\" reads the secondary file, so " + quoted(name_part(secondary))
                      + (read ? " is" : " is not") + " read"},
                     {std::string("write ") + (read ? "1" : "0") + " to say so"}});
    if (!read && identity_of_path(secondary) && identity_of_path(inspection.files[0].path))
        add_finding(inspection.findings,
                    {Severity::NOTE, Code::SECONDARY_NOT_READ, 1, NO_OFFSET,
                     "this secondary file exists but is not read",
                     {"the flag " + quoted(flag) + " does not begin with \"1\""},
                     {"give the flag 1 to read it after the primary file"}});
}

// The data files of the directory whose names differ from the programs'
// only in letter case: the programs match names exactly, so each is
// missing to them.
static void check_name_case(Inspection& inspection)
{
    const std::string& prefix = inspection.prefix;
    Finding finding{Severity::WARNING, Code::NAME_CASE, NO_FILE_INDEX, NO_OFFSET, ""};
    std::size_t misnamed = 0;
    for (std::string_view wanted : DATA_FILES) {
        std::string path = data_path(prefix, wanted);
        std::vector<std::string> variants = case_variants(path);
        for (const std::string& variant : variants) {
            ++misnamed;
            finding.notes.push_back(quoted(name_part(variant)) + " is not read as " + quoted(name_part(path)));
            // Two names for one file: renaming both would lose one.
            if (variants.size() == 1)
                finding.help.push_back(rename_command(variant, path));
        }
        if (variants.size() > 1)
            finding.help.push_back(count_of(variants.size(), "name") + " stand for " + quoted(name_part(path))
                                   + ": which one is the data file is not told; rename that one, and move the "
                                     "others away");
    }
    if (misnamed == 0)
        return;
    finding.summary = count_of(misnamed, "data file") + " of the directory " + (misnamed == 1 ? "has" : "have")
                      + " a name in the wrong letter case";
    finding.notes.push_back("the programs look for the names in lower case, exactly as written, as copies from a "
                            "DOS disk seldom have them");
    finding.help.push_back("or " + repair_command(prefix) + " writes a copy with the names mended");
    add_finding(inspection.findings, std::move(finding));
}

// An output that the system may refuse to write, or that takes writes and
// stores nothing, cannot be judged without writing to it.
static void check_output(Inspection& inspection, const std::vector<std::string>& words, ExitStatus status)
{
    if (words.size() != 3 || status == EXIT_NO_OUTPUT_FILE)
        return;
    inspection.refusing_output = refusing_kind(words[1]);
    if (inspection.refusing_output.empty())
        return;
    add_finding(inspection.findings,
                {Severity::WARNING, Code::OUTPUT_DEVICE, NO_FILE_INDEX, NO_OFFSET,
                 "the output " + quoted(words[1]) + " is " + inspection.refusing_output
                     + ": the system may refuse the writes",
                 {"the check writes nothing, so it cannot tell; a run whose write is refused ends with status 13, "
                  "as one to /dev/full does"},
                 {"write the report to a stored file"}});
}

// A portfolio file whose records have lost their CR lists nothing of them
// and still ends with status 0: the one loss that no status shows.
static void check_portfolio_line_ends(Inspection& inspection, std::size_t index)
{
    const InspectedFile& file = inspection.files[index];
    std::string repair = repair_command(inspection.prefix);
    if (file.lone_line_feeds > 0 && file.lone_line_feeds >= file.carriage_returns) {
        // What else is found of the file's records follows from its line ends.
        withdraw_findings(inspection.findings, index, Code::FIELD_COUNT);
        withdraw_findings(inspection.findings, index, Code::CUT_OFF);
        std::uint64_t read = file.listed + file.held + file.excluded_records;
        bool one = file.lone_line_feeds == 1;
        add_finding(inspection.findings,
                    {Severity::ERROR, Code::LF_LINE_ENDS, index, NO_OFFSET,
                     std::string("the line ends look converted to LF: ")
                         + (read == 0 ? "nothing of the file is listed"
                                      : "only " + count_of(read, "record") + (read == 1 ? " is" : " are") + " read"),
                     {count_of(file.lone_line_feeds, "line end") + " of the file " + (one ? "is" : "are")
                          + " LF with no CR before " + (one ? "it" : "them") + ", and it holds "
                          + count_of(file.carriage_returns, "CR"),
                      "portfolio_list begins and ends a record at a CR only, and its status is 0 all the same"},
                     {repair + " puts the CRs back",
                      "or copy the file again in binary mode: a text-mode copy (dos2unix, mcopy -t) drops them"}});
    } else if (file.doubled_crs > 0) {
        add_finding(inspection.findings,
                    {Severity::NOTE, Code::DOUBLED_CR, index, file.first_doubled_cr,
                     "the line ends are CR CR LF, with the CR doubled",
                     {count_of(file.doubled_crs, "line end") + " of the file " + (file.doubled_crs == 1 ? "is" : "are")
                          + " CR CR LF, as a copy that turns every LF into CR LF makes of a file that had CR LF already",
                      "portfolio_list takes each second CR for an empty line: the listing is complete"},
                     {repair + " writes a copy with CR LF"}});
    }
    if (!file.leading_bytes || file.lone_line_feeds >= file.carriage_returns)
        return;
    if (bytes_of(file.path, 0, UTF8_BOM.size()) == UTF8_BOM)
        add_finding(inspection.findings,
                    {Severity::WARNING, Code::BYTE_ORDER_MARK, index, 0,
                     "the file begins with a UTF-8 byte-order mark",
                     {"EF BB BF stands before the first CR, as an editor that saves the file as Unicode puts it",
                      "portfolio_list passes over what stands before the first CR: the listing is not changed"},
                     {repair + " writes a copy without it"}});
    else
        add_finding(inspection.findings,
                    {Severity::WARNING, Code::FIELD_COUNT, index, 0, "the file does not begin with CR",
                     {"what stands before its first CR belongs to no record and is not listed"}});
}

// Padding explains the end of the file, where a record or item would
// otherwise seem cut off.
static void check_end_padding(Inspection& inspection, std::size_t index, bool budget)
{
    const InspectedFile& file = inspection.files[index];
    std::uint64_t start = file.size > TAIL_BYTES ? file.size - TAIL_BYTES : 0;
    std::string tail = bytes_of(file.path, start, TAIL_BYTES);
    std::size_t padding = end_padding(tail);
    if (padding == 0)
        return;
    withdraw_findings(inspection.findings, index, Code::CUT_OFF);
    add_finding(inspection.findings,
                {Severity::NOTE, Code::END_PADDING, index, file.size - padding,
                 "the file ends with " + count_of(padding, std::string(padding_name(tail.back())) + " byte")
                     + (padding == 1 ? ", which looks" : ", which look") + " like DOS end-of-file padding",
                 {budget ? "budget_summary takes them for the beginning of an item or record that never ends, and counts "
                           "nothing of them"
                         : "portfolio_list takes them for a record cut short, and lists nothing of them"},
                 {repair_command(inspection.prefix) + " writes a copy without them"}});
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

// Texts whose every byte above 0x7F is part of a UTF-8 character were
// converted from the DOS code page they were written in: converting them
// again would garble them.
static bool check_utf8_texts(Inspection& inspection, std::size_t index)
{
    const InspectedFile& file = inspection.files[index];
    if (file.utf8_characters == 0 || file.stray_high_bytes > 0)
        return false;
    std::string name = name_part(file.path);
    add_finding(inspection.findings,
                {Severity::WARNING, Code::REENCODED, index, NO_OFFSET,
                 "the texts look converted to UTF-8: " + count_of(file.utf8_characters, "character")
                     + " of two or more bytes, and no other byte above 0x7F",
                 {"DOS programs wrote one byte per letter, in a code page such as 437 or 850; a conversion "
                  "(iconv, an editor that saves as UTF-8) made each letter beyond ASCII two or three bytes, "
                  "which the programs write as they stand and count in their column widths"},
                 {"iconv -f UTF-8 -t CP437 " + shell_word(file.path) + " > NEW_DIRECTORY/" + shell_word(name)
                      + " gives the bytes of code page 437 back (CP850 for files written in that one)"}});
    return true;
}

static void check_text_bytes(Inspection& inspection, std::size_t index, bool budget)
{
    const InspectedFile& file = inspection.files[index];
    if (file.text_bytes_outside_ascii == 0 || check_utf8_texts(inspection, index))
        return;
    Finding finding{Severity::NOTE, Code::TEXT_BYTES, index, NO_OFFSET,
                    count_of(file.text_bytes_outside_ascii, "byte") + " of the texts "
                        + (file.text_bytes_outside_ascii == 1 ? "lies" : "lie") + " outside printable ASCII",
                    {std::string("the texts ") + (budget ? "that count" : "that columns show")
                     + " are written with their bytes as they stand"}};
    if (std::any_of(std::begin(file.high_bytes), std::end(file.high_bytes), [](std::uint64_t n) { return n > 0; })) {
        CodePage page = code_page_of(file);
        finding.notes.push_back(std::string("they look like ") + page.name);
        finding.help.push_back(std::string("iconv -f ") + page.iconv_name + " -t UTF-8 turns the output into UTF-8");
    }
    add_finding(inspection.findings, std::move(finding));
}

// What a file read in full shows of copies and code pages.
// A data file that holds nothing stored gives the program what another
// process or a device gives it while it reads, and opening or reading it
// may wait for ever: the check reads none of it.
// @return whether every file the run would read is stored
static bool check_stored_files(Inspection& inspection, const std::vector<std::string>& words)
{
    bool stored = true;
    std::size_t read = words[2].starts_with('1') ? 2 : 1;
    for (std::size_t index = 0; index < read; ++index) {
        std::string kind = unstored_kind(inspection.files[index].path);
        if (kind.empty())
            continue;
        stored = false;
        add_finding(inspection.findings,
                    {Severity::ERROR, Code::UNSTORED_FILE, index, NO_OFFSET,
                     "this data file is " + kind + ", which holds nothing stored to check",
                     {"the program would read what another process or the device gives it at that moment, and "
                      "may wait for it for ever; the check reads none of it and predicts no status"},
                     {"check a stored copy of what it would give: write it to a file of the same name in "
                      "another directory, and check that directory"}});
    }
    return stored;
}

// A copy that converts Mac line ends turns every CR that no LF follows
// into LF, which moves a budget item's fields where it stood inside one
// and loses portfolio records in silence.
static void check_lone_crs(Inspection& inspection, std::size_t index, bool budget)
{
    const InspectedFile& file = inspection.files[index];
    SystemFile opened = open_stored_file(file.path);
    if (opened == NO_FILE)
        return;
    std::optional<std::uint64_t> first = lone_crs_turned_to_lf(opened, budget);
    close_file(opened);
    if (!first)
        return;
    if (!budget) {
        withdraw_findings(inspection.findings, index, Code::FIELD_COUNT);
        withdraw_findings(inspection.findings, index, Code::CUT_OFF);
    }
    add_finding(inspection.findings,
                {budget ? Severity::WARNING : Severity::ERROR, Code::CR_TO_LF, index, *first,
                 "the CRs that no LF followed look turned into LF",
                 {"the file holds no CR alone, and here an LF stands where a record ends, before 0x01, where a "
                  "CR alone stands in a DOS file: a copy that converts Mac line ends (mac2unix, unzip -aa) turns "
                  "every such CR into LF",
                  budget ? "budget_summary begins a record at each such LF, which moves the fields of an item it "
                           "stands in"
                         : "portfolio_list ends a record at a CR only: a record that lost it runs on into the "
                           "next, which is not listed, and its status is 0 all the same"},
                 {repair_command(inspection.prefix) + " puts the CRs back",
                  "or copy the file again in binary mode"}});
}

static void check_file(Inspection& inspection, std::size_t index, bool budget)
{
    // Of a file in UTF-16, that is all there is to tell; a budget file's
    // header stops the run, which tells it.
    if (!utf16_form(bytes_of(inspection.files[index].path, 0, UTF16_SIGNATURE_BYTES)).empty()) {
        if (!budget)
            check_utf16(inspection, index);
        return;
    }
    if (!budget)
        check_portfolio_line_ends(inspection, index);
    check_lone_crs(inspection, index, budget);
    check_end_padding(inspection, index, budget);
    check_text_bytes(inspection, index, budget);
}

DryRun dry_run(const std::string& program, const std::vector<std::string>& words, bool verbose,
               std::deque<ReportTexts>* report_texts)
{
    DryRun run{new_inspection(program, words, verbose)};
    Inspection& inspection = run.inspection;
    check_flag(inspection, words);
    if (words.size() == 3) {
        check_name_case(inspection);
        if (!check_stored_files(inspection, words)) {
            run.status = std::nullopt;
            return run;
        }
    }
    {
        WatchedRun watched({.inspection = inspection, .report_texts = report_texts});
        run.status = run_steps(program, words);
    }
    check_output(inspection, words, *run.status);
    end_progress();
    diagnose_failure(inspection, CheckedRun{program, words, *run.status});
    for (std::size_t index = 0; index < inspection.begun; ++index)
        check_file(inspection, index, program == BUDGET_PROGRAM);
    return run;
}

static void print_check(const std::string& program, const DryRun& run, const FindingStyle& style)
{
    print_findings(stdout, program, run.inspection, style);
    if (run.status)
        print_summary(stdout, program, run.inspection, *run.status, style);
    print_status(stdout, program, run.inspection, run.status, style);
    check_output();
}

int check(const std::string& program, const std::vector<std::string>& words, bool verbose, const FindingStyle& style)
{
    DryRun run = dry_run(program, words, verbose);
    print_check(program, run, style);
    return exit_status_of(run);
}

static DirectoryVerdict verdict_of(const DryRun& run)
{
    DirectoryVerdict verdict = run.status == EXIT_OK ? DIRECTORY_CLEAN : DIRECTORY_ERRORS;
    for (const Finding& finding : run.inspection.findings.kept)
        if (finding.severity == Severity::ERROR)
            verdict = DIRECTORY_ERRORS;
        else if (finding.severity == Severity::WARNING && verdict == DIRECTORY_CLEAN)
            verdict = DIRECTORY_WARNINGS;
    return verdict;
}

// A secondary file that the run did not reach, for the primary file
// stopped it, is read on its own: a whole directory is checked, and its
// report does not count the file's items.
static void read_secondary_alone(Inspection& inspection, const std::string& program)
{
    const InspectedFile& secondary = inspection.files[1];
    InputFile file;
    if (inspection.begun != 1 || !open_input_file(file, secondary.path))
        return;
    std::size_t entries = inspection.report.first_items.size();
    ExitStatus status = EXIT_OK;
    {
        WatchedRun watched({.inspection = inspection});
        status = read_file_alone(file, program, secondary.path);
    }
    if (status != EXIT_OK)
        diagnose_failure(inspection, CheckedRun{program, {inspection.prefix, NULL_DEVICE, "1"}, status});
    close_input_file(file);
    inspection.report.first_items.resize(entries);
    add_finding(inspection.findings,
                {Severity::NOTE, Code::READ_ALONE, 1, NO_OFFSET, "this secondary file was read on its own",
                 {program + " stops at the primary file and never reads it"}});
    check_file(inspection, 1, program == BUDGET_PROGRAM);
}

// Each program reads its secondary file where there is one; where there is
// none, a run with the flag 1 would end with status 4, which is said.
DirectoryVerdict check_directory(const std::string& prefix, bool verbose, const FindingStyle& style)
{
    DirectoryVerdict worst = DIRECTORY_CLEAN;
    for (std::string_view program : {BUDGET_PROGRAM, PORTFOLIO_PROGRAM}) {
        bool has_secondary = identity_of_path(data_path(prefix, data_files_of(program)[1])).has_value();
        std::string name(program);
        DryRun run = dry_run(name, {prefix, NULL_DEVICE, has_secondary ? "1" : "0"}, verbose);
        Inspection& inspection = run.inspection;
        if (has_secondary)
            read_secondary_alone(inspection, name);
        // The directory's names are told once, with the first program.
        if (program == PORTFOLIO_PROGRAM)
            withdraw_findings(inspection.findings, NO_FILE_INDEX, Code::NAME_CASE);
        if (!has_secondary && identity_of_path(inspection.files[0].path))
            add_finding(inspection.findings,
                        {Severity::NOTE, Code::MISSING_FILE, 1, NO_OFFSET, "there is no secondary file",
                         {"it was checked with the flag 0; a run with the flag 1 ends with status 4"}});
        print_check(name, run, style);
        worst = std::max(worst, verdict_of(run));
    }
    return worst;
}
