// The one output file of a run: created safely, written through a buffer,
// and any failed write remembered so that it is never reported as success.
#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "output_device.h"

static constexpr std::size_t OUTPUT_BUFFER_SIZE = 64 * 1024;

static int output_fd = -1;
static FileIdentity identity;
static std::vector<char> pending;  // written bytes not yet handed to the system
static bool write_failed = false;

static void write_all(const char* bytes, std::size_t size)
{
    while (size > 0 && !write_failed) {
        ssize_t written = write_to_output(output_fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            write_failed = true;
            break;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void flush_output()
{
    if (output_fd >= 0)
        write_all(pending.data(), pending.size());
    pending.clear();
}

// The file is opened without truncation first: only once it is known not to
// be a data file may its contents be thrown away.
bool open_output_file(const std::string& path, std::span<const FileIdentity> data_files)
{
    write_failed = false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat status;
    bool usable = fstat(fd, &status) == 0;
    if (usable) {
        identity = *identity_of_descriptor(fd);
        for (const FileIdentity& data : data_files)
            usable = usable && !same_file(identity, data);
    }
    if (usable && S_ISREG(status.st_mode))
        usable = ftruncate(fd, 0) == 0;
    // A run that ends early through fail() still leaves what it wrote.
    static const bool registered = std::atexit(flush_output) == 0;
    if (!usable || !registered) {
        close(fd);
        return false;
    }
    // A pipe whose reader has gone is a failed write like any other, not a
    // signal that ends the run without its status.
    std::signal(SIGPIPE, SIG_IGN);
    output_fd = fd;
    pending.reserve(OUTPUT_BUFFER_SIZE);
    return true;
}

std::size_t pending_output_bytes()
{
    return pending.size();
}

const FileIdentity& output_identity()
{
    return identity;
}

void write_output(std::string_view bytes)
{
    if (pending.size() + bytes.size() > OUTPUT_BUFFER_SIZE)
        flush_output();
    if (bytes.size() > OUTPUT_BUFFER_SIZE)
        write_all(bytes.data(), bytes.size());
    else
        pending.insert(pending.end(), bytes.begin(), bytes.end());
}

void write_output_spaces(std::size_t count)
{
    static constexpr std::string_view spaces = "                                ";
    for (; count > spaces.size(); count -= spaces.size())
        write_output(spaces);
    write_output(spaces.substr(0, count));
}

void write_line_end()
{
    write_output("\r\n");
}

bool close_output_file()
{
    flush_output();
    bool closed = close(output_fd) == 0;
    output_fd = -1;
    return closed && !write_failed;
}
