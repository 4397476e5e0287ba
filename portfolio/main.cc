// portfolio_list: copies nine fields of every listed portfolio record into
// one fixed-width line each. Silent; the exit status tells the outcome.
#include "data_file.h"
#include "exit_status.h"
#include "portfolio_lister.h"
#include "run_files.h"
#include "volume.h"

int main(int argc, char** argv)
{
    Arguments arguments = parse_arguments(argc, argv);
    std::string primary_path = data_path(arguments.prefix, PORTFOLIO_FILE);
    std::string secondary_path = data_path(arguments.prefix, PORTFOLIO_SECOND_FILE);

    InputFile file;
    open_primary_file(file, primary_path);
    open_run_output(arguments, file, secondary_path);

    DataVolume volume = open_data_volume(primary_path);
    list_portfolio_file(file, volume);
    close_input_file(file);
    if (arguments.secondary) {
        open_secondary_file(file, secondary_path);
        list_portfolio_file(file, volume);
        close_input_file(file);
    }

    ExitStatus status = finish_run();
    close_data_volume(volume);
    return status;
}
