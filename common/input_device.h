// Taking data-file bytes from the system: the one place where scans read
// data files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system.h"

// Reads up to size bytes from the file.
// @return the count read, 0 at the end of the file, negative on an error.
std::ptrdiff_t read_from_input(SystemFile file, unsigned char* bytes, std::size_t size);

// Reads up to size bytes from the offset, for a reader of its own range of
// the file; readers in other threads may read the same file meanwhile.
// @return the count read, 0 at the end of the file, negative on an error.
std::ptrdiff_t read_from_input_at(SystemFile file, unsigned char* bytes, std::size_t size,
                                  std::uint64_t offset);
