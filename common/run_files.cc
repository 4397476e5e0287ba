// Opening a run's files in the order both programs share, with the checks
// that keep the output from ever overwriting a data file.
#include "run_files.h"

#include <optional>
#include <vector>

#include "free_space.h"
#include "output_file.h"

void open_primary_file(InputFile& file, const std::string& path)
{
    if (!open_input_file(file, path))
        fail(EXIT_NO_DATA_FILE);
}

void open_run_output(const Arguments& arguments, const InputFile& primary,
                     const std::string& secondary_path)
{
    std::vector<FileIdentity> data_files{primary.identity};
    if (arguments.secondary) {
        if (std::optional<FileIdentity> secondary = identity_of_path(secondary_path))
            data_files.push_back(*secondary);
    }
    if (!open_output_file(arguments.output_path, data_files))
        fail(EXIT_NO_OUTPUT_FILE);
}

void open_secondary_file(InputFile& file, const std::string& path)
{
    if (!open_input_file(file, path))
        fail(EXIT_NO_SECOND_FILE);
    if (same_file(file.identity, output_identity()))
        fail(EXIT_NO_SECOND_FILE);
}

ExitStatus finish_run()
{
    bool written = close_output_file();
    return space_ok && written ? EXIT_OK : EXIT_DISK_FULL;
}
