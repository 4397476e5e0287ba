// What copies of DOS data files pick up on the way, told by their bytes.
#include "copy_damage.h"

#include "data_file.h"

// Both tests go by the bytes alone and keep no state, one from the end of a file and one from its
// start.
std::size_t end_padding(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    auto pad = static_cast<unsigned char>(bytes.back());
    if (pad != DOS_END_OF_FILE && pad != 0)
        return 0;
    std::size_t start = bytes.find_last_not_of(static_cast<char>(pad));
    if (start == std::string_view::npos)
        return 0;
    auto before = static_cast<unsigned char>(bytes[start]);
    bool structural = is_structural(before);
    // CR LF 0x1A 0x1A has its last other byte at index 1, so 4 - 1 - 1 = 2 bytes are padding.
    return structural ? bytes.size() - start - 1 : 0;
}

const char* padding_name(unsigned char byte)
{
    return byte == DOS_END_OF_FILE ? "0x1A" : "zero";
}

std::string utf16_form(std::string_view first_bytes)
{
    using namespace std::string_view_literals;
    if (first_bytes.starts_with("\xFF\xFE"sv) || first_bytes.starts_with("\xFE\xFF"sv))
        return "UTF-16";
    // The sv suffix keeps the zero bytes; a plain C string would end after CR.
    if (first_bytes.starts_with("\r\0\n\0"sv) || first_bytes.starts_with("\r\0\x01\0"sv))
        return "UTF-16LE";
    if (first_bytes.starts_with("\0\r\0\n"sv) || first_bytes.starts_with("\0\r\0\x01"sv))
        return "UTF-16BE";
    return {};
}
