// Opening a run's files in the order both programs share, with the checks
// that keep the output from ever overwriting a data file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"
#include "input_file.h"

// Runs `close` as the scope ends, also where a step stops the run early
// (fail() throws): ark_inspect runs the programs' steps in its own
// process, one run after another, where the exit closes nothing.
template <typename Close>
struct ClosedAtEnd {
    Close close;
    ~ClosedAtEnd() { close(); }
};
template <typename Close>
ClosedAtEnd(Close) -> ClosedAtEnd<Close>;

struct Run {
    Arguments arguments;
    std::string primary_path;
    std::string secondary_path;
    InputFile primary;
};

// Where memory is so short that not even the exception reporting it can be
// made (the runtime's reserve for that was itself refused at start-up), the
// runtime can only terminate the process. From this call on, it calls end()
// instead, which must end the process without throwing. Called once.
void on_exhausted_memory(void (*end)());

// A program's steps, from its three words to its exit status.
using ProgramSteps = ExitStatus (*)(const std::vector<std::string>& words);

// Runs the steps on the words after the program's name on its command
// line: the one place where a program's run ends. A step that fails ends
// it with its status; memory that runs out where no step names a status of
// its own (the words, paths, buffers, the report's walk) ends it with
// EXIT_NO_MEMORY_TEXT, as it does for texts, also where no exception can
// report it.
ExitStatus run_process(ProgramSteps steps, int argc, char** argv);

// Checks the arguments (EXIT_USAGE), opens the primary data file
// (EXIT_NO_DATA_FILE, also for a later failed read) and creates the output
// file (EXIT_NO_OUTPUT_FILE, also when it is any data file of the
// directory), in that order.
Run start_run(const std::vector<std::string>& words, std::string_view primary_name,
              std::string_view secondary_name);

// Opens the secondary data file, or ends with EXIT_NO_SECOND_FILE, also when
// what the path names turns out to be the output file itself, or when a
// later read of it fails.
void open_secondary_file(InputFile& file, const std::string& path);

// Closes the output and gives the run's status: EXIT_DISK_FULL when the
// free-space guard tripped or any write failed, else EXIT_OK.
ExitStatus finish_run();
