// What copies of DOS data files pick up on the way, told by their bytes.
#include "copy_damage.h"

#include "data_file.h"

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
    return structural ? bytes.size() - start - 1 : 0;
}

const char* padding_name(unsigned char byte)
{
    return byte == DOS_END_OF_FILE ? "0x1A" : "zero";
}
