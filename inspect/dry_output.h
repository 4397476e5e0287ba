// The output of a dry run: nothing is made, emptied or written, and what
// keeps the output from being made is told apart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Why the output could not be opened, as far as the opening itself tells.
// A path that opens but names a data file is refused later, by identity.
enum class OutputProblem { NONE, DIRECTORY_MISSING, IS_DIRECTORY, NOT_WRITABLE };

struct DryOutput {
    std::string path;
    OutputProblem problem = OutputProblem::NONE;
    bool would_create = false;      // the path names nothing yet
    std::uint64_t bytes = 0;        // what the run would have written by now
    std::uint64_t emptied = 0;      // the size of the file that the run would empty
    bool on_data_volume = false;    // it lies on the data directory's volume
    bool unlimited_room = false;    // no output at all: the guard is never to trip
    // Given the run's bytes as they are written, where something takes them.
    std::function<void(std::string_view bytes)> taken;
};

extern DryOutput dry_output;

// Stands in for the run's output calls, from now on.
void use_dry_output();

// Stands in for the run's free-space query, from now on.
void use_dry_volume();
