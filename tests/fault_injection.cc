// Stand-ins for the free-space query and the output writes that fail on
// request, linked into test builds of both programs. The environment says
// which: ARK_FAULT=query or write, ARK_FAULT_AT=N (the Nth call fails,
// counting from 1), ARK_FAULT_LASTING=1 (every call from the Nth on fails).
// A failing query reports a nearly full volume; a failing write reports
// that the disk is full.
#include <cstdlib>
#include <cstring>

#include "output_device.h"
#include "volume.h"

namespace {

struct Fault {
    bool queries = false;
    bool writes = false;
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
        f.writes = kind && std::strcmp(kind, "write") == 0;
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
