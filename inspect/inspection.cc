// What ark_inspect gathers while a program's own steps run on a data directory.
#include "inspection.h"

#include <utility>

#include "paths.h"
#include "text_escape.h"

// Keeps the record of which data file a run is reading, tallies the bytes of its texts, and builds
// the wording that messages share. The paths in Inspection::files must be set before begin_file,
// which takes the entries in order and may be called once for each; current_file is meaningful
// only after it. The InputFile is kept by pointer, so it must outlive its use through the entry.
InspectedFile& begin_file(Inspection& inspection, const InputFile& input)
{
    inspection.current = inspection.begun++;
    InspectedFile& file = inspection.files[inspection.current];
    file.input = &input;
    file.size = file_size(file.path);
    return file;
}

InspectedFile& current_file(Inspection& inspection)
{
    return inspection.files[inspection.current];
}

void tally_text_bytes(InspectedFile& file, std::string_view text)
{
    for (std::size_t at = 0, character_end = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (is_printable_ascii(byte))
            continue;
        ++file.text_bytes_outside_ascii;
        // Control bytes and 0x7F count as outside ASCII but go no further; high_bytes has places
        // from 0x80 up.
        if (byte < 0x80)
            continue;
        ++file.high_bytes[byte - 0x80];
        // Later bytes of a character already counted. For C3 A9, both enter high_bytes, but
        // utf8_characters rises once.
        if (at < character_end)
            continue;
        std::size_t length = utf8_character_at(text, at);
        file.utf8_characters += length > 0;
        file.stray_high_bytes += length == 0;
        // A stray byte has length 0, so the next byte is examined afresh.
        character_end = at + length;
    }
}

std::string count_of(std::uint64_t count, std::string_view thing)
{
    return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

std::string repair_command(const std::string& prefix)
{
    return "ark_inspect repair " + shell_word(prefix) + " NEW_DIRECTORY";
}

#ifdef _WIN32
std::string rename_command(const std::string& from, const std::string& to)
{
    // ren accepts only a bare new name, without a directory.
    return "ren " + shell_word(from) + " " + shell_word(name_part(to));
}

std::string remove_command(const std::string& path)
{
    return "del " + shell_word(path);
}
#else
std::string rename_command(const std::string& from, const std::string& to)
{
    return "mv " + shell_word(from) + " " + shell_word(to);
}

std::string remove_command(const std::string& path)
{
    return "rm " + shell_word(path);
}
#endif

std::string quoted(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char byte : text) {
        if (byte == '"') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (is_printable_ascii(byte)) {
            out += static_cast<char>(byte);
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out + '"';
}

std::string quoted_text(std::string_view text)
{
    static constexpr std::size_t SHOWN = 200;
    // The cut is made before escaping, so 200 bytes may print as up to 800 characters.
    return text.size() <= SHOWN ? quoted(text) : quoted(text.substr(0, SHOWN)) + "...";
}
