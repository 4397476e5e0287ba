// ark_inspect repair: a mended copy of a data directory, for the damage
// that copies from DOS media pick up and that can be undone without
// guessing. The source is only read.
#pragma once

#include <string>

// Writes the mended copies of the source's data files into the directory,
// which must not exist or be empty, lists each repair and what was left,
// and checks the copy.
// @return the verdict of that check; 2 when nothing could be written
int repair(const std::string& source_prefix, const std::string& destination);
