// One run of portfolio_list, from its command line to its exit status.
#include "portfolio_run.h"

#include "data_file.h"
#include "portfolio_lister.h"
#include "run_files.h"
#include "run_io.h"

ExitStatus list_portfolio(const std::vector<std::string>& words)
{
    Run run = start_run(words, PORTFOLIO_FILE, PORTFOLIO_SECOND_FILE);
    ClosedAtEnd primary_closed{[&run] { close_input_file(run.primary); }};

    // Opened once, from the primary path, and shared by both listings. Its guard is built after
    // the primary file's, so leaving the function closes the volume first.
    DataVolume volume = run_io.open_volume(run.primary_path);
    ClosedAtEnd volume_closed{[&volume] { run_io.close_volume(volume); }};
    list_portfolio_file(run.primary, volume);
    if (run.arguments.secondary) {
        InputFile secondary;
        // Set before the opening, so an exception from it still reaches the close.
        ClosedAtEnd secondary_closed{[&secondary] { close_input_file(secondary); }};
        open_secondary_file(secondary, run.secondary_path);
        list_portfolio_file(secondary, volume);
    }
    return finish_run();
}
