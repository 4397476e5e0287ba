// ark_inspect report: the budget report as data.
#include "report.h"

#include <cstdio>
#include <deque>
#include <iterator>
#include <optional>
#include <string>

#include "check.h"
#include "data_file.h"
#include "dry_output.h"
#include "export_columns.h"
#include "finding_output.h"
#include "inspection.h"
#include "paths.h"
#include "report_layout.h"
#include "text_escape.h"

struct ReportLine {
    ReportTexts texts;
    std::string total;  // as the report writes it, without its padding
};

// The run the report is of.
struct ReportRun {
    std::string prefix, flag;
};

static void write_line(RecordWriter& writer, const ReportRun& run, std::size_t number, const ReportLine& line)
{
    const ReportTexts& texts = line.texts;
    ExportRow row{.line = number, .prefix = &run.prefix, .flag = &run.flag, .label = &texts.label,
                  .class_text = &texts.class_text, .title = &texts.title, .total = &line.total};
    HeldText out;
    switch (writer.format) {
    case Format::TABLE:
        out.memory = std::string(std::max(TOTAL_WIDTH, line.total.size()) - line.total.size(), ' ') + line.total;
        for (const std::string* text : {&texts.label, &texts.class_text, &texts.title}) {
            out.memory += "  ";
            append_file_text(out, writer, Cell{*text}, TextStyle::TERMINAL);
        }
        out.memory += '\n';
        break;
    case Format::CSV:
        append_csv_cells(out, writer, report_columns(), row);
        out.memory += "\r\n";
        break;
    case Format::JSON:
        out.memory += '{';
        append_json_members(out, writer, report_columns(), row, 0, report_columns().size(), false);
        out.memory += "}\n";
        break;
    case Format::SQL: add_sql_row(writer, "report", report_columns(), row); return;
    }
    write_held(out);
}

// The report as the dry run writes it, exported line by line as each line
// is whole: its texts as the watcher saw them while the line was put
// together, its total as written. Only the lines between the two are held,
// which the output's buffer bounds, whatever the report's size.
struct ReportStream {
    RecordWriter& writer;
    const ReportRun& run;
    std::deque<ReportTexts> texts = {};  // of the lines not yet exported
    std::string partial = {};            // written bytes of the line not yet whole
    std::size_t exported = 0;

    void take(std::string_view bytes)
    {
        partial.append(bytes);
        std::size_t start = 0;
        for (std::size_t end; !texts.empty() && (end = partial.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            std::string column = partial.substr(start + TOTAL_COLUMN, end - start - TOTAL_COLUMN);
            write_line(writer, run, ++exported,
                       ReportLine{std::move(texts.front()), column.substr(column.find_first_not_of(' '))});
            texts.pop_front();
        }
        partial.erase(0, start);
    }
};

// The dry run's bytes go to the stream for as long as the report is made,
// and no longer: however the run ends (memory that runs out among the
// ways), the output no longer reaches the stream once it is gone, and what
// the output's buffer still holds at the process's exit is only counted.
class StreamedOutput {
public:
    explicit StreamedOutput(ReportStream& stream)
    {
        dry_output.taken = [&stream](std::string_view bytes) { stream.take(bytes); };
    }
    ~StreamedOutput() { dry_output.taken = nullptr; }
    StreamedOutput(const StreamedOutput&) = delete;
    StreamedOutput& operator=(const StreamedOutput&) = delete;
};

// The report's dry run, its lines exported as they are written.
static DryRun run_streamed(const std::string& prefix, const std::string& flag, ReportStream& stream)
{
    StreamedOutput streamed(stream);
    return dry_run(std::string(BUDGET_PROGRAM), {prefix, NULL_DEVICE, flag}, false, &stream.texts);
}

int show_report(const std::string& prefix, const std::string& flag, RecordWriter& writer)
{
    const std::string program(BUDGET_PROGRAM);
    if (writer.format == Format::CSV)
        write_out(csv_header(report_columns()) + "\r\n");
    begin_script(writer);
    if (writer.format == Format::SQL)
        write_out(sql_create(writer, "report", report_columns()));
    ReportRun report_run{prefix, flag};
    ReportStream stream{writer, report_run};
    const std::string read[] = {data_path(prefix, BUDGET_FILE), data_path(prefix, BUDGET_SECOND_FILE)};
    const std::optional<FileState> before[] = {state_of_path(read[0]), state_of_path(read[1])};
    DryRun run = run_streamed(prefix, flag, stream);
    for (std::size_t i = 0; i < std::size(read); ++i)
        if (state_of_path(read[i]) != before[i]) {
            end_script(writer, read[i] + " changed while it was read");
            std::fflush(stdout);
            std::fprintf(stderr, "ark_inspect: %s: %s\n", terminal_text(read[i]).c_str(), CHANGED_WHILE_READ);
            return EXIT_NO_DATA_FILE;
        }
    end_script(writer, run.status == EXIT_OK ? "" : program + " would not write the whole report: " + status_words(run.status));
    std::fflush(stdout);
    if (run.status != EXIT_OK) {
        print_findings(stderr, program, run.inspection, FindingStyle{});
        print_status(stderr, program, run.inspection, run.status, FindingStyle{});
    }
    return exit_status_of(run);
}
