// Splitting a command line that reaches a program as one string, as on
// Windows, into its words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Words are separated by runs of blanks; a tab is part of a word. A word
// that begins with a double quote runs, without its quotes, to the next
// double quote (or to the end of the line) and may hold blanks; a
// backslash has no special meaning, so "C:\My Data\" is C:\My Data\.
std::vector<std::string> split_command_line(std::string_view line);
