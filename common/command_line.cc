// Splitting a command line that reaches a program as one string, as on
// Windows, into its words.
#include "command_line.h"

#include <algorithm>

std::vector<std::string> split_command_line(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t next = 0;
    while ((next = line.find_first_not_of(' ', next)) != std::string_view::npos) {
        bool quoted = line[next] == '"';
        std::size_t start = quoted ? next + 1 : next;
        std::size_t end = std::min(line.find(quoted ? '"' : ' ', start), line.size());
        words.emplace_back(line.substr(start, end - start));
        // A closing quote ends its word; what follows it begins the next one.
        next = quoted ? std::min(end + 1, line.size()) : end;
    }
    return words;
}
