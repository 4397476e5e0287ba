// Stand-ins for the free-space query, the data-file reads and the output
// writes that fail on request (see fault_choice.h), linked into test builds
// of both programs, which put them in the run's table of system calls as
// they start. A failing query reports a nearly full volume, a failing read
// (in sequence or by offset, counted together) or write an input/output
// error, and a failing empty write no byte written.
#include <atomic>

#include "fault_choice.h"
#include "run_io.h"

static std::uint64_t free_bytes(const DataVolume&)
{
    static unsigned long long calls = 0;
    return fault().queries && fails(++calls) ? 511 : UINT64_MAX;
}

static std::ptrdiff_t write_output(SystemFile file, const char* bytes, std::size_t size)
{
    static unsigned long long calls = 0;
    if ((fault().writes || fault().empty_writes) && fails(++calls))
        return fault().writes ? -1 : 0;
    return write_to_file(file, bytes, size);
}

// Reads may come from several threads at once; each call has a number of
// its own all the same.
static std::atomic<unsigned long long> reads{0};

static std::ptrdiff_t read(SystemFile file, unsigned char* bytes, std::size_t size)
{
    if (fault().reads && fails(++reads))
        return -1;
    return read_from_file(file, bytes, size);
}

static std::ptrdiff_t read_at(SystemFile file, unsigned char* bytes, std::size_t size, std::uint64_t offset)
{
    if (fault().reads && fails(++reads))
        return -1;
    return read_from_file_at(file, bytes, size, offset);
}

static const bool installed = [] {
    run_io.read = read;
    run_io.read_at = read_at;
    run_io.write_output = write_output;
    run_io.free_bytes = free_bytes;
    return true;
}();
