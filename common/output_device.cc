// Handing output bytes to the system: the one place where output is written.
#include "output_device.h"

#include <unistd.h>

ssize_t write_to_output(int fd, const char* bytes, std::size_t size)
{
    return write(fd, bytes, size);
}
