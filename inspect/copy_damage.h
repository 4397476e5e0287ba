// What copies of DOS data files pick up on the way, told by their bytes:
// a byte-order mark an editor put in front, the padding that DOS tools and
// disk images leave after the last record, and a save as UTF-16.
#pragma once

#include <cstddef>
#include <string>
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

// The iconv name of the UTF-16 a file was saved in, told by its byte-order
// mark (FF FE, FE FF) or by its first CR and mark written in two bytes each
// ("UTF-16LE", "UTF-16BE"); empty for a file in one byte per character.
std::string utf16_form(std::string_view first_bytes);
inline constexpr std::size_t UTF16_SIGNATURE_BYTES = 4;
