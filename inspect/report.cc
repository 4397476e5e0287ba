// ark_inspect report: the budget report as data.
#include "report.h"

#include <cstdio>
#include <vector>

#include "check.h"
#include "dry_output.h"
#include "export_columns.h"
#include "finding_output.h"
#include "inspection.h"
#include "output_file.h"
#include "paths.h"
#include "report_layout.h"
#include "text_escape.h"

struct ReportLine {
    ReportTexts texts;
    std::string total;  // as the report writes it, without its padding
};

// The lines the run wrote whole: their texts as the watcher saw them, their
// totals as written.
static std::vector<ReportLine> written_lines(const std::string& written, const std::vector<ReportTexts>& texts)
{
    std::vector<ReportLine> lines;
    std::size_t start = 0;
    for (std::size_t end; lines.size() < texts.size()
                          && (end = written.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        std::string column = written.substr(start + TOTAL_COLUMN, end - start - TOTAL_COLUMN);
        lines.push_back(ReportLine{texts[lines.size()], column.substr(column.find_first_not_of(' '))});
    }
    return lines;
}

static void write_line(const RecordWriter& writer, std::size_t number, const ReportLine& line)
{
    const ReportTexts& texts = line.texts;
    ExportRow row{.line = number, .label = &texts.label, .class_text = &texts.class_text, .title = &texts.title,
                  .total = &line.total};
    switch (writer.format) {
    case Format::TABLE:
        write_out(std::string(std::max(TOTAL_WIDTH, line.total.size()) - line.total.size(), ' ') + line.total
                  + "  " + shown_text(writer, texts.label) + "  " + shown_text(writer, texts.class_text) + "  "
                  + shown_text(writer, texts.title) + "\n");
        break;
    case Format::CSV: write_out(csv_cells(writer, report_columns(), row) + "\r\n"); break;
    case Format::JSON: write_out("{" + json_members(writer, report_columns(), row) + "}\n"); break;
    case Format::SQL: write_out(sql_insert(writer, "report", report_columns(), row)); break;
    }
}

// The dry run's bytes are kept in `written` for as long as the report is
// made, and no longer: however the run ends (memory that runs out among
// the ways), the output no longer points at it once it is gone, and what
// the output's buffer still holds at the process's exit is only counted.
class KeptOutput {
public:
    explicit KeptOutput(std::string& written) { dry_output.kept = &written; }
    ~KeptOutput() { dry_output.kept = nullptr; }
    KeptOutput(const KeptOutput&) = delete;
    KeptOutput& operator=(const KeptOutput&) = delete;
};

// The report's dry run, with what it wrote.
static DryRun run_kept(const std::string& prefix, const std::string& flag, std::vector<ReportTexts>& texts,
                       std::string& written)
{
    KeptOutput kept(written);
    DryRun run = dry_run(std::string(BUDGET_PROGRAM), {prefix, NULL_DEVICE, flag}, false, &texts);
    // A run that stops leaves what it wrote last in the output's buffer,
    // which the program's exit would write.
    flush_output();
    return run;
}

int show_report(const std::string& prefix, const std::string& flag, RecordWriter& writer)
{
    const std::string program(BUDGET_PROGRAM);
    std::string written;
    std::vector<ReportTexts> texts;
    DryRun run = run_kept(prefix, flag, texts, written);
    std::vector<ReportLine> lines = written_lines(written, texts);
    if (writer.format == Format::CSV)
        write_out(csv_header(report_columns()) + "\r\n");
    begin_script(writer);
    if (writer.format == Format::SQL)
        write_out(sql_create(writer, "report", report_columns()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        write_line(writer, i + 1, lines[i]);
    end_script(writer);
    std::fflush(stdout);
    if (run.status != EXIT_OK) {
        print_findings(stderr, program, run.inspection, FindingStyle{});
        print_status(stderr, program, run.inspection, run.status, FindingStyle{});
    }
    return run.status;
}
