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
    Arguments arguments = parse_arguments(argc, argv);
    std::string primary_path = data_path(arguments.prefix, BUDGET_FILE);
    std::string secondary_path = data_path(arguments.prefix, BUDGET_SECOND_FILE);

    InputFile primary;
    open_primary_file(primary, primary_path);
    open_run_output(arguments, primary, secondary_path);

    AggregationTree tree;
    scan_budget_file(primary, check_header(primary), tree);
    InputFile secondary;
    if (arguments.secondary) {
        open_secondary_file(secondary, secondary_path);
        scan_budget_file(secondary, check_header(secondary), tree);
    }

    DataVolume volume = open_data_volume(primary_path);
    write_report(tree, volume);
    ExitStatus status = finish_run();
    close_data_volume(volume);
    close_input_file(primary);
    if (arguments.secondary)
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
