// portfolio_list: copies nine fields of every listed portfolio record into
// one fixed-width line each. Silent; the exit status tells the outcome.
#include <new>

#include "data_file.h"
#include "exit_status.h"
#include "portfolio_lister.h"
#include "run_files.h"
#include "volume.h"

static ExitStatus list(int argc, char** argv)
{
    Run run = start_run(argc, argv, PORTFOLIO_FILE, PORTFOLIO_SECOND_FILE);

    DataVolume volume = open_data_volume(run.primary_path);
    list_portfolio_file(run.primary, volume);
    close_input_file(run.primary);
    if (run.arguments.secondary) {
        InputFile secondary;
        open_secondary_file(secondary, run.secondary_path);
        list_portfolio_file(secondary, volume);
        close_input_file(secondary);
    }

    ExitStatus status = finish_run();
    close_data_volume(volume);
    return status;
}

int main(int argc, char** argv)
{
    // Paths and buffers need memory; without it the run ends with the
    // status for no memory, as in the budget program, and prints nothing.
    try {
        return list(argc, argv);
    } catch (const std::bad_alloc&) {
        fail(EXIT_NO_MEMORY_TEXT);
    }
}
