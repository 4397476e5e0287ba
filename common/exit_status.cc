// Exit statuses and command-line handling shared by both programs.
#include "exit_status.h"

Arguments parse_arguments(int argc, char** argv)
{
    if (argc != 4)
        fail(EXIT_USAGE);
    return Arguments{argv[1], argv[2], argv[3][0] == '1'};
}

std::string data_path(const std::string& prefix, std::string_view file_name)
{
    std::string path = prefix;
    path += file_name;
    return path;
}
