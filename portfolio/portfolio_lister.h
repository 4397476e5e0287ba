// Streaming a portfolio file into fixed-width lines, one per listed record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "data_file.h"
#include "input_file.h"
#include "volume.h"


// One field of a portfolio record. A slot keeps at most width + 1 bytes of
// its field: enough to fill the column and to tell where the text ends.
struct FieldSlot {
    std::int16_t width;  // column width in the listing; 0: not written
    std::array<unsigned char, WIDEST_COLUMN + 1> buffer{};
};

// Reads the file to its end, or until the free-space guard trips, and writes
// every listed record as its nine columns followed by CR LF.
void list_portfolio_file(InputFile& file, const DataVolume& volume);
