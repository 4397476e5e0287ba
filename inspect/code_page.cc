// The code pages in which DOS-era texts were written, decoded to UTF-8.
// Bytes below 0x80 are ASCII in all of them; the upper halves follow.
#include "code_page.h"

#include <algorithm>
#include <array>

using UpperHalf = std::array<char16_t, 128>;

constexpr unsigned char PILCROW_BYTE = 0x14, SECTION_SIGN_BYTE = 0x15;

// IBM PC, United States: accented letters, then box drawing, Greek and
// mathematical signs.
static constexpr UpperHalf CP437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// IBM PC, Western Europe: code page 437 with most of its box drawing and
// Greek given up for the letters of Latin-1.
static constexpr UpperHalf CP850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

std::optional<Encoding> encoding_named(std::string_view name)
{
    if (name == "cp437")
        return Encoding::CP437;
    if (name == "cp850")
        return Encoding::CP850;
    if (name == "latin1")
        return Encoding::LATIN1;
    if (name == "raw")
        return Encoding::RAW;
    return std::nullopt;
}

// Latin-1's upper half is the Unicode characters of the same numbers. In
// the DOS code pages, the bytes 0x14 and 0x15 are the pilcrow and the
// section sign that DOS showed for them, and typed as Alt+20 and Alt+21
// (common in German texts); the other bytes below 0x20 are controls.
char32_t character_of(Encoding encoding, unsigned char byte)
{
    bool dos = encoding == Encoding::CP437 || encoding == Encoding::CP850;
    if (dos && byte == PILCROW_BYTE)
        return 0x00B6;
    if (dos && byte == SECTION_SIGN_BYTE)
        return 0x00A7;
    if (byte < 0x80 || !dos)
        return byte;
    return (encoding == Encoding::CP437 ? CP437 : CP850)[byte - 0x80];
}

void append_utf8(std::string& text, char32_t character)
{
    if (character < 0x80) {
        text += static_cast<char>(character);
    } else if (character < 0x800) {
        text += static_cast<char>(0xC0 | character >> 6);
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | character >> 12);
        text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
}

// A byte of a code page in UTF-8: one to three bytes, and whether they are
// the byte itself.
struct Utf8Byte {
    char bytes[3];
    unsigned char length;
    bool itself;
};

using Utf8Table = std::array<Utf8Byte, 256>;

static Utf8Table utf8_table(Encoding encoding)
{
    Utf8Table table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::string utf8;
        append_utf8(utf8, character_of(encoding, static_cast<unsigned char>(byte)));
        std::copy(utf8.begin(), utf8.end(), table[byte].bytes);
        table[byte].length = static_cast<unsigned char>(utf8.size());
        table[byte].itself = utf8.size() == 1 && static_cast<unsigned char>(utf8[0]) == byte;
    }
    return table;
}

static const Utf8Table& utf8_of(Encoding encoding)
{
    static const Utf8Table cp437 = utf8_table(Encoding::CP437), cp850 = utf8_table(Encoding::CP850),
                           latin1 = utf8_table(Encoding::LATIN1);
    return encoding == Encoding::CP437 ? cp437 : encoding == Encoding::CP850 ? cp850 : latin1;
}

std::string_view decoded_text(Encoding encoding, std::string_view text, std::string& decoded)
{
    if (encoding == Encoding::RAW)
        return text;
    const Utf8Table& table = utf8_of(encoding);
    if (std::all_of(text.begin(), text.end(), [&](char c) { return table[static_cast<unsigned char>(c)].itself; }))
        return text;
    decoded.clear();
    for (unsigned char byte : text)
        decoded.append(table[byte].bytes, table[byte].length);
    return decoded;
}
