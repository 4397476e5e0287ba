// Taking data-file bytes from the system: the one place where data files
// are read in sequence.
#include "input_device.h"

std::ptrdiff_t read_from_input(SystemFile file, unsigned char* bytes, std::size_t size)
{
    return read_from_file(file, bytes, size);
}
