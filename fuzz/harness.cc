// What the fuzz targets share: output captured in memory, scripted
// free-space answers, and data files made from the fuzzer's bytes.
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "free_space.h"
#include "output_file.h"
#include "run_io.h"

static unsigned refusal_period = 0;
static unsigned long long queries = 0;
static bool refused = false;
static std::string output;

// The volume is never asked: no directory is kept open for it, which a
// run of the fuzz target that ends early would leave open.
static DataVolume open_volume(const std::string& data_file_path)
{
    return DataVolume{data_file_path};
}

static void close_volume(DataVolume&) {}

static std::uint64_t free_bytes(const DataVolume&)
{
    ++queries;
    if (refusal_period != 0 && queries % refusal_period == 0) {
        refused = true;
        return 511;
    }
    return UINT64_MAX;
}

static std::ptrdiff_t write_output(SystemFile, const char* bytes, std::size_t size)
{
    output.append(bytes, size);
    return static_cast<std::ptrdiff_t>(size);
}

// The stand-ins take their place in the run's table of system calls as the
// fuzz target starts.
static const bool installed = [] {
    run_io.open_volume = open_volume;
    run_io.free_bytes = free_bytes;
    run_io.close_volume = close_volume;
    run_io.write_output = write_output;
    return true;
}();

bool start_fuzz_run(const std::uint8_t* data, std::size_t size, RunInput& input)
{
    if (size < 3)
        return false;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::size_t primary_size = std::min<std::size_t>(data[1] | data[2] << 8, bytes.size());
    input = RunInput{(data[0] & 1) != 0, static_cast<unsigned>(data[0] >> 1),
                     bytes.substr(0, primary_size), bytes.substr(primary_size)};
    refusal_period = input.refuse_every;
    queries = 0;
    refused = false;
    space_ok = true;
    output.clear();
    return true;
}

bool guard_refused()
{
    return refused;
}

const std::string& captured_output()
{
    return output;
}

void open_fuzz_output()
{
    require(open_output_file(scratch_path("out"), {}), "cannot open the output");
}

OpenFile::OpenFile(const std::string& path)
{
    require(open_input_file(file, path), "cannot open a scratch data file");
}

OpenFile::~OpenFile()
{
    close_input_file(file);
}
