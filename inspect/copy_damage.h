// What copies of DOS data files pick up on the way, told by their bytes:
// a byte-order mark an editor put in front, and the padding that DOS tools
// and disk images leave after the last record.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
inline constexpr unsigned char DOS_END_OF_FILE = 0x1A;

// How many bytes at the end are padding: a run of 0x1A, or of zero bytes,
// that follows a byte with a structural meaning (CR, LF, 0x01, 0x1E). A
// run after any other byte may belong to a field that was cut short, and
// is no padding.
std::size_t end_padding(std::string_view bytes);

// "0x1A" or "zero", for what the padding is made of.
const char* padding_name(unsigned char byte);
