// Fuzz target: the portfolio lister on arbitrary bytes for "portfol.ark"
// and "port2.ark".
//
// The input is laid out as RunInput describes.
#include <cstdint>
#include <string_view>

#include "harness.h"
#include "portfolio_lister.h"
#include "run_files.h"
#include "run_io.h"

namespace {

ExitStatus run_portfolio(std::string_view primary, std::string_view secondary, bool with_secondary)
{
    std::string primary_path = data_file("portfol.ark", primary);
    std::string secondary_path = data_file("port2.ark", secondary);
    open_fuzz_output();
    DataVolume volume = run_io.open_volume(primary_path);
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
    RunInput input;
    if (!start_fuzz_run(data, size, input))
        return 0;
    ExitStatus status = run_portfolio(input.primary, input.secondary, input.with_secondary);

    const std::string& output = captured_output();
    require(status == (guard_refused() ? EXIT_DISK_FULL : EXIT_OK), "status and guard disagree");
    // Lines of 100 bytes and CR LF; a refusal cuts a line short.
    std::size_t start = 0;
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::size_t length = end - start;
        require(length == 100 || (guard_refused() && length < 100), "a listing line of the wrong length");
    }
    require(start == output.size(), "a listing that does not end with CR LF");
    remove_scratch();
    return 0;
}
