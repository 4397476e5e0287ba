// Handing output bytes to the system: the one place where output is written.
#pragma once

#include <cstddef>

#include "system.h"

// Writes up to size bytes to the file.
// @return the count written, which may be short; 0 or negative on an error.
std::ptrdiff_t write_to_output(SystemFile file, const char* bytes, std::size_t size);
