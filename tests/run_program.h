// Running a built program the way a calling script does, and collecting
// everything it gives back.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

struct ProgramRun {
    int status = -1;      // exit status, or -1 when it did not exit normally
    std::string console;  // all it wrote to standard output and error
};

// Whether the run's console output holds the text.
inline bool says(const ProgramRun& run, const std::string& text)
{
    return run.console.find(text) != std::string::npos;
}

// Runs the program with the arguments, standard input empty, console output
// collected in the given file, and the given NAME=VALUE settings added to
// the environment.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& console_file,
                       const std::vector<std::string>& environment = {});

#ifdef _WIN32
// Runs the program with the whole command line, its own name included,
// exactly as given.
ProgramRun run_command_line(const std::string& program, const std::string& command_line,
                            const std::string& console_file,
                            const std::vector<std::string>& environment = {});
#endif

// The words for /bin/sh that run the program with its arguments under one
// of the shell's limits: "-v" (address space) or "-d" (data segment) in
// kilobytes, "-f" (file size) in blocks of 512 bytes.
std::vector<std::string> under_ulimit(const char* limit, unsigned long amount, const std::string& program,
                                      const std::vector<std::string>& arguments);

struct OutputRun {
    int status = -1;
    std::optional<std::string> output;  // none: the program made no output file
};

// Runs the program in a scratch directory whose file "out" is the output,
// checking that it writes nothing on the console.
OutputRun run_for_output(const std::string& program, const ScratchDir& dir,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {});

// A test name made of a table case's name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
