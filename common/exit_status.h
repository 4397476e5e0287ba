// Exit statuses and command-line handling shared by both programs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The caller learns the outcome from the status alone; each value names
// the step at which the run stopped.
enum ExitStatus : int {
    EXIT_OK = 0,               // everything written
    EXIT_USAGE = 1,            // not exactly three arguments
    EXIT_NO_DATA_FILE = 2,     // primary data file cannot be read
    EXIT_NO_OUTPUT_FILE = 3,   // output file cannot be created, or is a data file
    EXIT_NO_SECOND_FILE = 4,   // secondary data file requested and cannot be read
    EXIT_BAD_HEADER = 5,       // budget file does not begin with CR and a mark
    EXIT_BAD_LINE = 6,         // line break at a field count the layout forbids
    EXIT_NO_MEMORY_ENTRY = 7,  // no memory for the scanner's working item
    EXIT_NO_MEMORY_ROOT = 8,   // no memory for the first tree entry
    EXIT_NO_MEMORY_LEFT = 9,   // no memory for a new left child
    EXIT_NO_MEMORY_RIGHT = 10, // no memory for a new right child
    EXIT_NO_MEMORY_TEXT = 11,  // no memory for paths and texts
    EXIT_TEXT_TOO_LONG = 12,   // a report text is wider than its column
    EXIT_DISK_FULL = 13,       // output incomplete: disk nearly full or a write failed
};

// Whether the status is one of those for memory that ran out (7 to 11).
inline bool is_memory_status(ExitStatus status)
{
    return status >= EXIT_NO_MEMORY_ENTRY && status <= EXIT_NO_MEMORY_TEXT;
}

// How a run ends with a status: fail() throws RunFailure, and the top of
// the run catches it (the programs' run_program, ark_inspect's dry run, the
// fuzz targets) and ends with its status, the output written so far kept
// and nothing printed. A thread that scans part of a file for the main
// thread catches it at its edge: whether its failure counts is for the
// main thread to say, once it knows that nothing earlier in the file ends
// the run first.
struct RunFailure {
    ExitStatus status;
};

// Out of line, so that a failure costs its callers, in the scanner's inner
// loop among them, no more than a call.
[[noreturn]] void fail(ExitStatus status);

struct Arguments {
    std::string prefix;       // data directory prefix; file names are appended as is
    std::string output_path;  // file to create or truncate
    bool secondary = false;   // third argument begins with "1"
};

// Takes exactly three words, those after the program's name on its command
// line, or ends with EXIT_USAGE.
Arguments parse_arguments(const std::vector<std::string>& words);

// The prefix followed by the file name, with no separator added.
std::string data_path(const std::string& prefix, std::string_view file_name);
