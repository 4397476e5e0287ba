// Fuzz target: the portfolio lister on arbitrary bytes for "portfol.ark"
// and "port2.ark".
//
// Input: byte 0 says whether the secondary file is listed (bit 0) and how
// often the free-space guard refuses (bits 1 to 7, 0 for never); bytes 1 and
// 2 give the length of the primary file; its bytes follow, then the
// secondary file's.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "harness.h"
#include "portfolio_lister.h"
#include "run_files.h"
#include "volume.h"

namespace {

ExitStatus run_portfolio(std::string_view primary, std::string_view secondary, bool with_secondary)
{
    std::string primary_path = data_file("portfol.ark", primary);
    std::string secondary_path = data_file("port2.ark", secondary);
    open_fuzz_output();
    DataVolume volume = open_data_volume(primary_path);
    {
        OpenFile first(primary_path);
        list_portfolio_file(first.file, volume);
    }
    if (with_secondary) {
        OpenFile second(secondary_path);
        list_portfolio_file(second.file, volume);
    }
    return finish_run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::size_t primary_size = std::min<std::size_t>(data[1] | data[2] << 8, bytes.size());
    start_fuzz_run(data[0] >> 1);
    ExitStatus status = run_portfolio(bytes.substr(0, primary_size), bytes.substr(primary_size), data[0] & 1);

    const std::string& output = captured_output();
    require(status == (guard_refused() ? EXIT_DISK_FULL : EXIT_OK), "status and guard disagree");
    // Lines of 100 bytes and CR LF; a refusal cuts a line short.
    std::size_t start = 0;
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::size_t length = end - start;
        require(length == 100 || (guard_refused() && length < 100), "a listing line of the wrong length");
    }
    require(start == output.size(), "a listing that does not end with CR LF");
    return 0;
}
