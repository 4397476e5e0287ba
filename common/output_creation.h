// Opening, emptying and closing the output file: the one place where the
// programs make or change the output, kept apart so that a dry run can
// stand in for it.
#pragma once

#include <optional>
#include <string>

#include "system.h"

// Opens the output for writing, creating it when it does not exist; its
// contents stay until empty_output is called.
SystemFile create_output(const std::string& path);

// Which stored file the open output is; none for a device or pipe.
std::optional<FileIdentity> identity_of_output(SystemFile file);

// Empties the output when it is a stored file.
// @return false when it could not be emptied.
bool empty_output(SystemFile file);

// @return false when the close reported an error.
bool close_output(SystemFile file);
