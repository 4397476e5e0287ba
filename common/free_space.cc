// The free-space guard: no piece of output is written while fewer than
// 512 bytes are free on the data directory's volume.
#include "free_space.h"

#include <cstdint>

static constexpr std::uint64_t MINIMUM_FREE_BYTES = 512;

bool space_ok = true;

bool space_available(const DataVolume& volume)
{
    if (free_disk_bytes(volume) >= MINIMUM_FREE_BYTES)
        return true;
    space_ok = false;
    return false;
}
