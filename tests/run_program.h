// Running a built program the way a calling script does, and collecting
// everything it gives back.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;          // exit status, or -1 when it did not exit normally
    std::string console;      // all it wrote to standard output and error
};

// Runs the program with the arguments, standard input empty, console output
// collected in a file of the given directory.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& console_file);
