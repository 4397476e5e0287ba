// Taking data-file bytes from the system: the one place where scans read
// data files.
#include "input_device.h"

std::ptrdiff_t read_from_input(SystemFile file, unsigned char* bytes, std::size_t size)
{
    return read_from_file(file, bytes, size);
}

std::ptrdiff_t read_from_input_at(SystemFile file, unsigned char* bytes, std::size_t size,
                                  std::uint64_t offset)
{
    return read_from_file_at(file, bytes, size, offset);
}
