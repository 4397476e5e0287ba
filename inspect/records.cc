// ark_inspect records: every record of data files, with what the programs
// make of it, for the terminal or for moving old data elsewhere. The files
// are read by the programs' own scanner and lister, which tell each record
// to the writer as it ends.
#include "records.h"

#include <algorithm>
#include <cstdio>

#include "budget_scanner.h"
#include "dry_output.h"
#include "failure_diagnosis.h"
#include "finding_output.h"
#include "inspection.h"
#include "paths.h"
#include "portfolio_lister.h"
#include "run_io.h"
#include "run_stop.h"
#include "system.h"
#include "text_escape.h"
#include "watched_run.h"

static constexpr int STOPPED = 1, UNREADABLE = 2;
// A file written while it was read is unreadable too, with words of its own.
static constexpr int CHANGED = 3;

static std::optional<FileKind> kind_by_name(const std::string& path)
{
    std::string name = lower_case(name_part(path));
    if (name.starts_with("bud"))
        return FileKind::BUDGET;
    if (name.starts_with("port"))
        return FileKind::PORTFOLIO;
    return std::nullopt;
}

void read_data_file(InputFile& file, FileKind kind, const std::string& path)
{
    if (kind == FileKind::BUDGET) {
        AggregationTree tree;
        scan_budget_file(file, check_header(file), tree);
        return;
    }
    DataVolume volume = run_io.open_volume(path);
    list_portfolio_file(file, volume);
    run_io.close_volume(volume);
}

// The reason a file cannot be read, on standard error.
static int unreadable(const std::string& path)
{
    std::fprintf(stderr, "ark_inspect: %s: %s\n", terminal_text(path).c_str(),
                 names_directory(path) ? "is a directory" : last_failure_reason().c_str());
    return UNREADABLE;
}

// The prefix that names the file's directory, as the programs and repair
// take it.
static std::string prefix_of_file(const std::string& path)
{
    std::string prefix = path.substr(0, path.size() - name_part(path).size());
    return prefix.empty() ? "./" : prefix;
}

// A file that is not what its kind needs ends its records there, with the
// cause on standard error, as a check finds it. A file that cannot be read
// says so before its name is looked at.
static int show_file(const std::string& path, std::optional<FileKind> kind, RecordWriter& writer)
{
    if (std::string unstored = unstored_kind(path); !unstored.empty()) {
        std::fprintf(stderr, "ark_inspect: %s: is %s, which holds nothing stored to read\n",
                     terminal_text(path).c_str(), unstored.c_str());
        return UNREADABLE;
    }
    // As it stood before it was opened: a write from then on is told.
    std::optional<FileState> before = state_of_path(path);
    InputFile file;
    if (!open_input_file(file, path))
        return unreadable(path);
    if (!kind) {
        close_input_file(file);
        std::fprintf(stderr, "ark_inspect: %s: not named like a budget (bud...) or portfolio (port...) file; "
                             "say which with --as budget or --as portfolio\n", terminal_text(path).c_str());
        return UNREADABLE;
    }
    Inspection inspection;
    inspection.prefix = prefix_of_file(path);
    inspection.files.push_back(InspectedFile{.path = path});
    RecordShow showing{.sink = record_sink(writer, path)};
    ExitStatus status = EXIT_OK;
    try {
        WatchedRun watched({.inspection = inspection, .showing = &showing});
        read_data_file(file, *kind, path);
    } catch (const RunFailure& failure) {
        status = stopped_status(failure);
    }
    drop_record(writer);
    bool changed = state_of_file(file.handle) != before;
    close_input_file(file);
    if (changed) {
        std::fflush(stdout);
        std::fprintf(stderr, "ark_inspect: %s: %s\n", terminal_text(path).c_str(), CHANGED_WHILE_READ);
        return CHANGED;
    }
    if (status == EXIT_OK)
        return 0;
    std::fflush(stdout);
    if (status == EXIT_NO_DATA_FILE) {
        std::fprintf(stderr, "ark_inspect: %s: a read failed: %s\n", terminal_text(path).c_str(),
                     last_failure_reason().c_str());
        return UNREADABLE;
    }
    diagnose_failure(inspection, CheckedRun{"", {}, status});
    print_findings(stderr, "ark_inspect", inspection, FindingStyle{});
    return STOPPED;
}

// A CSV has one header, so one kind of file: budget and portfolio files
// together would make rows of two widths under two headers.
static bool one_kind(const std::vector<std::string>& paths, std::optional<FileKind> kind)
{
    std::optional<FileKind> first;
    for (const std::string& path : paths) {
        std::optional<FileKind> this_one = kind ? kind : kind_by_name(path);
        if (this_one && first && *this_one != *first)
            return false;
        first = first ? first : this_one;
    }
    return true;
}

int show_records(const std::vector<std::string>& paths, RecordWriter& writer, std::optional<FileKind> kind)
{
    if (writer.format == Format::CSV && !one_kind(paths, kind)) {
        std::fprintf(stderr, "ark_inspect: a CSV holds one kind of file: give the budget files and the portfolio "
                             "files each a run of their own\n");
        return UNREADABLE;
    }
    dry_output.unlimited_room = true;
    int result = 0;
    std::string refused;
    begin_script(writer);
    for (const std::string& path : paths) {
        int shown = show_file(path, kind ? kind : kind_by_name(path), writer);
        if (shown != 0 && refused.empty())
            refused = path + (shown == STOPPED ? " stops being readable"
                              : shown == CHANGED ? " changed while it was read" : " cannot be read");
        result = std::max(result, shown == CHANGED ? UNREADABLE : shown);
    }
    end_script(writer, refused);
    return result;
}
