// Taking data-file bytes from the system: the one place where data files
// are read in sequence.
#pragma once

#include <cstddef>

#include "system.h"

// Reads up to size bytes from the file.
// @return the count read, 0 at the end of the file, negative on an error.
std::ptrdiff_t read_from_input(SystemFile file, unsigned char* bytes, std::size_t size);
