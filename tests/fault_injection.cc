// Stand-ins for the free-space query, the data-file reads, the output
// writes and the allocator that fail on request, linked into test builds of
// both programs. The environment says which: ARK_FAULT=query, read, write or
// memory, ARK_FAULT_AT=N (the Nth call fails, counting from 1),
// ARK_FAULT_LASTING=1 (every call from the Nth on fails). A failing query
// reports a nearly full volume, a failing read (in sequence or by offset,
// counted together) or write an input/output error, and a failing
// allocation throws std::bad_alloc.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "input_device.h"
#include "output_device.h"
#include "replaced_allocator.h"
#include "volume.h"

namespace {

struct Fault {
    bool queries = false;
    bool reads = false;
    bool writes = false;
    bool allocations = false;
    unsigned long long at = 0;
    bool lasting = false;
};

const Fault& fault()
{
    static const Fault chosen = [] {
        Fault f;
        const char* kind = std::getenv("ARK_FAULT");
        const char* at = std::getenv("ARK_FAULT_AT");
        const char* lasting = std::getenv("ARK_FAULT_LASTING");
        f.queries = kind && std::strcmp(kind, "query") == 0;
        f.reads = kind && std::strcmp(kind, "read") == 0;
        f.writes = kind && std::strcmp(kind, "write") == 0;
        f.allocations = kind && std::strcmp(kind, "memory") == 0;
        f.at = at ? std::strtoull(at, nullptr, 10) : 0;
        f.lasting = lasting && std::strcmp(lasting, "1") == 0;
        return f;
    }();
    return chosen;
}

bool fails(unsigned long long call)
{
    return call == fault().at || (fault().lasting && call > fault().at);
}

}  // namespace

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

// Reads and allocations may come from several threads at once; each call
// has a number of its own all the same.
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

bool refuse_allocation()
{
    static std::atomic<unsigned long long> calls{0};
    return fault().allocations && fails(++calls);
}
