// One run of budget_summary, from its command line to its exit status.
#include "budget_run.h"

#include "budget_scanner.h"
#include "data_file.h"
#include "report_writer.h"
#include "run_files.h"
#include "volume.h"

ExitStatus summarize_budget(const std::vector<std::string>& words)
{
    Run run = start_run(words, BUDGET_FILE, BUDGET_SECOND_FILE);

    AggregationTree tree;
    scan_budget_file(run.primary, check_header(run.primary), tree);
    InputFile secondary;
    if (run.arguments.secondary) {
        open_secondary_file(secondary, run.secondary_path);
        scan_budget_file(secondary, check_header(secondary), tree);
    }

    end_lookups(tree);
    DataVolume volume = open_data_volume(run.primary_path);
    write_report(tree, volume);
    ExitStatus status = finish_run();
    close_data_volume(volume);
    close_input_file(run.primary);
    if (run.arguments.secondary)
        close_input_file(secondary);
    return status;
}
