// Stand-ins for the free-space query, the data-file reads and the output
// writes that fail on request (see fault_choice.h), linked into test builds
// of both programs. A failing query reports a nearly full volume, a failing
// read (in sequence or by offset, counted together) or write an
// input/output error.
#include <atomic>

#include "fault_choice.h"
#include "input_device.h"
#include "output_device.h"
#include "volume.h"

DataVolume open_data_volume(const std::string& data_file_path)
{
    return DataVolume{data_file_path};
}

std::uint64_t free_disk_bytes(const DataVolume&)
{
    static unsigned long long calls = 0;
    return fault().queries && fails(++calls) ? 511 : UINT64_MAX;
}

void close_data_volume(DataVolume&) {}

std::ptrdiff_t write_to_output(SystemFile file, const char* bytes, std::size_t size)
{
    static unsigned long long calls = 0;
    if (fault().writes && fails(++calls))
        return -1;
    return write_to_file(file, bytes, size);
}

// Reads may come from several threads at once; each call has a number of
// its own all the same.
static std::atomic<unsigned long long> reads{0};

std::ptrdiff_t read_from_input(SystemFile file, unsigned char* bytes, std::size_t size)
{
    if (fault().reads && fails(++reads))
        return -1;
    return read_from_file(file, bytes, size);
}

std::ptrdiff_t read_from_input_at(SystemFile file, unsigned char* bytes, std::size_t size,
                                  std::uint64_t offset)
{
    if (fault().reads && fails(++reads))
        return -1;
    return read_from_file_at(file, bytes, size, offset);
}
