// The code pages in which DOS-era texts were written, decoded to UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class Encoding { CP437, CP850, LATIN1, RAW };

// The encoding of a --encoding name: cp437, cp850, latin1 or raw.
std::optional<Encoding> encoding_named(std::string_view name);

// The Unicode character that the byte stands for in the code page, as a
// DOS screen showed it (not RAW).
char32_t character_of(Encoding encoding, unsigned char byte);

// Appends the character in UTF-8.
void append_utf8(std::string& text, char32_t character);

// The text's bytes in UTF-8, decoded from the code page (RAW: as they
// stand): the text itself where each byte is its own character, as most
// are; else its decoding, put in `decoded`.
std::string_view decoded_text(Encoding encoding, std::string_view text, std::string& decoded);
