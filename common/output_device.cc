// Handing output bytes to the system: the one place where output is written.
#include "output_device.h"

std::ptrdiff_t write_to_output(SystemFile file, const char* bytes, std::size_t size)
{
    return write_to_file(file, bytes, size);
}
