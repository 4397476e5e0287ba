// Exit statuses and command-line handling shared by both programs.
#pragma once

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// The caller learns the outcome from the status alone; each value names
// the step at which the run stopped (what each means: STATUS_MEANINGS).
enum ExitStatus : int {
    EXIT_OK = 0,
    EXIT_USAGE = 1,
    EXIT_NO_DATA_FILE = 2,
    EXIT_NO_OUTPUT_FILE = 3,
    EXIT_NO_SECOND_FILE = 4,
    EXIT_BAD_HEADER = 5,
    EXIT_BAD_LINE = 6,
    EXIT_NO_MEMORY_ENTRY = 7,
    EXIT_NO_MEMORY_ROOT = 8,
    EXIT_NO_MEMORY_LEFT = 9,
    EXIT_NO_MEMORY_RIGHT = 10,
    EXIT_NO_MEMORY_TEXT = 11,
    EXIT_TEXT_TOO_LONG = 12,
    EXIT_DISK_FULL = 13,
};

// What each status tells the caller, in the words ark_inspect says it in;
// the README and the manual pages begin each status's line with them (a
// test holds them to it).
inline constexpr std::string_view STATUS_MEANINGS[] = {
    "everything was written",
    "not exactly three arguments",
    "the primary data file cannot be read",
    "the output file cannot be made, or is a data file",
    "the secondary data file was asked for and cannot be read",
    "a budget file does not begin with CR and a record mark",
    "a line break stands at a field count the record layout does not allow",
    "no memory for the item being read",
    "no memory for the first entry of the tree",
    "no memory for a new left child in the tree",
    "no memory for a new right child in the tree",
    "no memory for paths, texts and buffers",
    "a label, class or title is wider than its report column",
    "the output is incomplete: the data directory's volume is nearly full, or a write failed",
};
static_assert(std::size(STATUS_MEANINGS) == EXIT_DISK_FULL + 1, "a meaning for every status");

// Whether the status is one of those for memory that ran out (7 to 11).
inline bool is_memory_status(ExitStatus status)
{
    return status >= EXIT_NO_MEMORY_ENTRY && status <= EXIT_NO_MEMORY_TEXT;
}

// How a run ends with a status: fail() throws RunFailure, and the top of
// the run catches it (the programs' run_process, ark_inspect's dry run, the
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
