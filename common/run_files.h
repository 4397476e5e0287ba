// Opening a run's files in the order both programs share, with the checks
// that keep the output from ever overwriting a data file.
#pragma once

#include <string>

#include "exit_status.h"
#include "input_file.h"

// Opens the primary data file, or ends with EXIT_NO_DATA_FILE.
void open_primary_file(InputFile& file, const std::string& path);

// Creates the output file, or ends with EXIT_NO_OUTPUT_FILE, also when it is
// the primary data file or, with the secondary file requested, that file.
void open_run_output(const Arguments& arguments, const InputFile& primary,
                     const std::string& secondary_path);

// Opens the secondary data file, or ends with EXIT_NO_SECOND_FILE, also when
// what the path names turns out to be the output file itself.
void open_secondary_file(InputFile& file, const std::string& path);

// Closes the output and gives the run's status: EXIT_DISK_FULL when the
// free-space guard tripped or any write failed, else EXIT_OK.
ExitStatus finish_run();
