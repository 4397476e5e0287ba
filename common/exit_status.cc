// Exit statuses and command-line handling shared by both programs.
#include "exit_status.h"

void fail(ExitStatus status)
{
    throw RunFailure{status};
}

Arguments parse_arguments(const std::vector<std::string>& words)
{
    if (words.size() != 3)
        fail(EXIT_USAGE);
    return Arguments{words[0], words[1], words[2].starts_with('1')};
}

std::string data_path(const std::string& prefix, std::string_view file_name)
{
    std::string path = prefix;
    path += file_name;
    return path;
}
