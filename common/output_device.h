// Handing output bytes to the system: the one place where output is written.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Writes up to size bytes to the file descriptor, as write(2) does.
ssize_t write_to_output(int fd, const char* bytes, std::size_t size);
