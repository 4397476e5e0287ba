// Reading a data file as raw bytes, in large blocks.
#include "input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Large enough that the system call cost vanishes against the scan itself.
static constexpr std::size_t BLOCK_SIZE = 64 * 1024;

bool open_input_file(InputFile& file, const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        return false;
    }
    file.fd = fd;
    file.identity = *identity_of_descriptor(fd);
    file.buffer.resize(BLOCK_SIZE);
    file.next = file.end = 0;
    return true;
}

static bool refill(InputFile& file)
{
    ssize_t count;
    do
        count = read(file.fd, file.buffer.data(), file.buffer.size());
    while (count < 0 && errno == EINTR);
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
    close(file.fd);
    file.fd = -1;
}
