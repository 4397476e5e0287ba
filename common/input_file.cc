// Reading a data file as raw bytes, in large blocks.
#include "input_file.h"

// Large enough that the system call cost vanishes against the scan itself.
static constexpr std::size_t BLOCK_SIZE = 64 * 1024;

bool open_input_file(InputFile& file, const std::string& path)
{
    file.handle = open_for_reading(path);
    if (file.handle == NO_FILE)
        return false;
    file.identity = identity_of_file(file.handle);
    file.buffer.resize(BLOCK_SIZE);
    file.next = file.end = 0;
    return true;
}

static bool refill(InputFile& file)
{
    std::ptrdiff_t count = read_from_file(file.handle, file.buffer.data(), file.buffer.size());
    file.next = 0;
    file.end = count > 0 ? static_cast<std::size_t>(count) : 0;
    return file.end > 0;
}

std::span<const unsigned char> read_block(InputFile& file)
{
    if (file.next == file.end && !refill(file))
        return {};
    std::span<const unsigned char> block(file.buffer.data() + file.next, file.end - file.next);
    file.next = file.end;
    return block;
}

int read_byte(InputFile& file)
{
    if (file.next == file.end && !refill(file))
        return -1;
    return file.buffer[file.next++];
}

void close_input_file(InputFile& file)
{
    close_file(file.handle);
    file.handle = NO_FILE;
}
