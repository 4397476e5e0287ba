// Reading a data file as raw bytes, in large blocks.
#include "input_file.h"

#include <algorithm>

#include "run_io.h"

// Large enough that the system call cost vanishes against the scan itself.
static constexpr std::size_t BLOCK_SIZE = 64 * 1024;

void set_block_size(InputFile& file, std::size_t size)
{
    file.buffer.resize(size + BLOCK_SLACK);
}

bool open_input_file(InputFile& file, const std::string& path, ExitStatus read_failure)
{
    file.handle = open_for_reading(path);
    if (file.handle == NO_FILE)
        return false;
    file.identity = identity_of_file(file.handle);
    file.read_failure = read_failure;
    file.rereadable = can_read_at(file.handle);
    set_block_size(file, BLOCK_SIZE);
    file.position = 0;
    file.next = file.end = 0;
    return true;
}

// Reports that the end has come: false at the end of the file. A failed read
// ends the run, whatever has been read before it: taking it for the end
// would give a result for a part of the file as if it were the whole.
static bool refill(InputFile& file)
{
    file.position += file.end;
    file.next = file.end = 0;
    std::size_t size = file.buffer.size() - std::min(file.buffer.size(), BLOCK_SLACK);
    std::ptrdiff_t count = 0;
    if (!file.by_offset)
        count = run_io.read(file.handle, file.buffer.data(), size);
    else if (file.position < file.limit)
        count = run_io.read_at(file.handle, file.buffer.data(),
                                   std::min<std::uint64_t>(size, file.limit - file.position), file.position);
    if (count < 0)
        fail(file.read_failure);
    file.end = static_cast<std::size_t>(count);
    return file.end > 0;
}

void read_by_offset(InputFile& file, std::uint64_t start, std::uint64_t limit)
{
    file.position = start;
    file.next = file.end = 0;
    file.by_offset = true;
    file.limit = limit;
}

InputFile range_of(const InputFile& file, std::uint64_t start, std::uint64_t limit)
{
    InputFile range;
    range.handle = file.handle;
    range.read_failure = file.read_failure;
    range.rereadable = true;
    set_block_size(range, BLOCK_SIZE);
    read_by_offset(range, start, limit);
    return range;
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

void read_again(InputFile& file, std::uint64_t offset, std::uint64_t size, std::string& text)
{
    std::size_t start = text.size();
    text.resize(start + size);
    unsigned char* into = reinterpret_cast<unsigned char*>(text.data() + start);
    while (size > 0) {
        std::ptrdiff_t count = run_io.read_at(file.handle, into, size, offset);
        if (count <= 0)
            fail(file.read_failure);
        into += count;
        offset += static_cast<std::uint64_t>(count);
        size -= static_cast<std::uint64_t>(count);
    }
}

void close_input_file(InputFile& file)
{
    if (file.handle != NO_FILE)
        close_file(file.handle);
    file.handle = NO_FILE;
}
