// The one output file of a run: created safely, written through a buffer,
// and any failed write remembered so that it is never reported as success.
#include "output_file.h"

#include <cstdlib>
#include <vector>

#include "run_io.h"

static constexpr std::size_t OUTPUT_BUFFER_SIZE = 64 * 1024;

static SystemFile output = NO_FILE;
static std::optional<FileIdentity> identity;
static std::vector<char> pending;  // written bytes not yet handed to the system
static bool write_failed = false;

static void write_all(const char* bytes, std::size_t size)
{
    while (size > 0 && !write_failed) {
        std::ptrdiff_t written = run_io.write_output(output, bytes, size);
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
    if (output != NO_FILE)
        write_all(pending.data(), pending.size());
    pending.clear();
}

// The file is opened without truncation first: only once it is known not to
// be a data file may its contents be thrown away.
bool open_output_file(const std::string& path,
                      std::span<const std::optional<FileIdentity>> data_files)
{
    write_failed = false;
    SystemFile file = run_io.create_output(path);
    if (file == NO_FILE)
        return false;
    identity = run_io.identity_of_output(file);
    bool usable = true;
    for (const std::optional<FileIdentity>& data : data_files)
        usable = usable && !same_file(identity, data);
    usable = usable && run_io.empty_output(file);
    // A run that ends early through fail() still leaves what it wrote.
    static const bool registered = std::atexit(flush_output) == 0;
    if (!usable || !registered) {
        run_io.close_output(file);
        return false;
    }
    output = file;
    pending.reserve(OUTPUT_BUFFER_SIZE);
    return true;
}

std::size_t pending_output_bytes()
{
    return pending.size();
}

const std::optional<FileIdentity>& output_identity()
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
    write_output(LINE_END);
}

bool close_output_file()
{
    flush_output();
    bool closed = run_io.close_output(output);
    output = NO_FILE;
    return closed && !write_failed;
}
