// The free-space guard: no piece of output is written while fewer than
// 512 bytes are free on the data directory's volume.
#pragma once

#include <cstdint>

#include "volume.h"

// The bytes that must be free before each piece of output.
inline constexpr std::uint64_t MINIMUM_FREE_BYTES = 512;

// 1 at start; cleared by the first failed check and never set again.
extern bool space_ok;

// Asks the volume before a piece of output.
// @return true when the piece may be written; false, with space_ok cleared,
//         when it must be skipped.
bool space_available(const DataVolume& volume);
