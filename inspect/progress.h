// Progress on a terminal: a file that takes more than about a second shows
// how far the run has read it, on standard error.
#pragma once

#include <cstdint>

#include "inspection.h"

// The run has read the file up to the offset; cheap enough for every item.
void note_progress(const InspectedFile& file, std::uint64_t offset);

// Clears the progress line, if one was shown.
void end_progress();
