// budget_summary: totals the budget items of a data directory's budget files
// into a fixed-column report. Silent; the exit status tells the outcome.
#include <new>

#include "budget_scanner.h"
#include "data_file.h"
#include "exit_status.h"
#include "report_writer.h"
#include "run_files.h"
#include "volume.h"

static ExitStatus summarize(int argc, char** argv)
{
    Run run = start_run(argc, argv, BUDGET_FILE, BUDGET_SECOND_FILE);

    AggregationTree tree;
    scan_budget_file(run.primary, check_header(run.primary), tree);
    InputFile secondary;
    if (run.arguments.secondary) {
        open_secondary_file(secondary, run.secondary_path);
        scan_budget_file(secondary, check_header(secondary), tree);
    }

    DataVolume volume = open_data_volume(run.primary_path);
    write_report(tree, volume);
    ExitStatus status = finish_run();
    close_data_volume(volume);
    close_input_file(run.primary);
    if (run.arguments.secondary)
        close_input_file(secondary);
    return status;
}

int main(int argc, char** argv)
{
    // Paths and the report walk need memory too; running out of it there
    // is reported like running out of room for texts.
    try {
        return summarize(argc, argv);
    } catch (const std::bad_alloc&) {
        fail(EXIT_NO_MEMORY_TEXT);
    }
}
