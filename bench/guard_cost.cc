// Times the free-space query that both programs make before each piece of
// output, so that its share of a run can be worked out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_io.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: guard_cost DATA_FILE_PATH QUERIES\n");
        return 2;
    }
    DataVolume volume = run_io.open_volume(argv[1]);
    long queries = std::atol(argv[2]);
    std::uint64_t total = 0;
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < queries; ++i)
        total += run_io.free_bytes(volume) & 1;
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::printf("%.1f\n", spent.count() / static_cast<double>(queries) * 1e9);  // ns per query
    run_io.close_volume(volume);
    return total == 0 ? 0 : 0;
}
