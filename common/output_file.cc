// The one output file of a run: created safely, written through a buffer,
// and any failed write remembered so that it is never reported as success.
#include "output_file.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static constexpr std::size_t OUTPUT_BUFFER_SIZE = 64 * 1024;

static std::FILE* output_file = nullptr;
static FileIdentity identity;
static bool write_failed = false;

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
    if (usable)
        output_file = fdopen(fd, "wb");
    if (output_file == nullptr) {
        close(fd);
        return false;
    }
    std::setvbuf(output_file, nullptr, _IOFBF, OUTPUT_BUFFER_SIZE);
    return true;
}

const FileIdentity& output_identity()
{
    return identity;
}

void write_output(std::string_view bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), output_file) != bytes.size())
        write_failed = true;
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
    bool closed = std::fclose(output_file) == 0;
    output_file = nullptr;
    return closed && !write_failed;
}
