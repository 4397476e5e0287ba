// Opening, emptying and closing the output file: the one place where the
// programs make or change the output, kept apart so that a dry run can
// stand in for it.
#include "output_creation.h"

SystemFile create_output(const std::string& path)
{
    return open_for_writing(path);
}

std::optional<FileIdentity> identity_of_output(SystemFile file)
{
    return identity_of_file(file);
}

bool empty_output(SystemFile file)
{
    return empty_if_regular(file);
}

bool close_output(SystemFile file)
{
    return close_file(file);
}
