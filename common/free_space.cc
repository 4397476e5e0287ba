// The free-space guard: no piece of output is written while fewer than
// 512 bytes are free on the data directory's volume.
#include "free_space.h"

#include <cstdint>

#include "output_file.h"
#include "run_io.h"

// Room for the pending output's rounding up to the volume's blocks.
static constexpr std::uint64_t BLOCK_MARGIN = 64 * 1024;

bool space_ok = true;

// Output still in the buffer needs room too. While the last answer leaves
// plenty beyond it, it can wait; once the volume is nearly full it is
// written out before each query, so that the answer counts it and a volume
// that fills up keeps only whole pieces of output.
bool space_available(const DataVolume& volume)
{
    static std::uint64_t last_answer = 0;
    if (last_answer < pending_output_bytes() + MINIMUM_FREE_BYTES + BLOCK_MARGIN)
        flush_output();
    last_answer = run_io.free_bytes(volume);
    if (last_answer >= MINIMUM_FREE_BYTES)
        return true;
    space_ok = false;
    return false;
}
