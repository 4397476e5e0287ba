// What ark_inspect gathers while a program's own steps run on a data directory.
#include "inspection.h"

#include <utility>

#include "paths.h"
#include "text_escape.h"

Inspection inspection;

InspectedFile& begin_file(const InputFile& input)
{
    inspection.current = inspection.begun++;
    InspectedFile& file = inspection.files[inspection.current];
    file.input = &input;
    file.size = file_size(file.path);
    return file;
}

InspectedFile& current_file()
{
    return inspection.files[inspection.current];
}

void add_finding(Finding finding)
{
    auto k = static_cast<std::size_t>(finding.code);
    if (!inspection.verbose && inspection.shown[k] >= code_info(finding.code).shown) {
        ++inspection.hidden[k];
        return;
    }
    ++inspection.shown[k];
    inspection.findings.push_back(std::move(finding));
}

void tally_text_bytes(InspectedFile& file, std::string_view text)
{
    for (unsigned char byte : text) {
        if (is_printable_ascii(byte))
            continue;
        ++file.text_bytes_outside_ascii;
        if (byte >= 0x80)
            ++file.high_bytes[byte - 0x80];
    }
}

std::string count_of(std::uint64_t count, std::string_view thing)
{
    return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

std::string repair_command()
{
    return "ark_inspect repair " + shell_word(inspection.prefix) + " NEW_DIRECTORY";
}

#ifdef _WIN32
std::string rename_command(const std::string& from, const std::string& to)
{
    return "ren " + shell_word(from) + " " + shell_word(name_part(to));
}
#else
std::string rename_command(const std::string& from, const std::string& to)
{
    return "mv " + shell_word(from) + " " + shell_word(to);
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
