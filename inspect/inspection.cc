// What ark_inspect gathers while a program's own steps run on a data directory.
#include "inspection.h"

#include <utility>

#include "paths.h"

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

// How many findings of each kind are shown without --verbose; an excluded
// record is only counted.
static std::size_t shown_without_verbose(FindingKind kind)
{
    switch (kind) {
    case FindingKind::FAILURE:
    case FindingKind::ARGUMENT: return SIZE_MAX;
    case FindingKind::EXCLUDED_RECORD: return 0;
    default: return 5;
    }
}

void add_finding(Severity severity, FindingKind kind, std::size_t file, std::uint64_t offset,
                 std::string message)
{
    auto k = static_cast<std::size_t>(kind);
    if (!inspection.verbose && inspection.shown[k] >= shown_without_verbose(kind)) {
        ++inspection.hidden[k];
        return;
    }
    ++inspection.shown[k];
    inspection.findings.push_back(Finding{severity, kind, file, offset, std::move(message)});
}

void tally_text_bytes(InspectedFile& file, std::string_view text)
{
    for (unsigned char byte : text) {
        if (byte >= 0x20 && byte < 0x7F)
            continue;
        ++file.text_bytes_outside_ascii;
        if (byte >= 0x80)
            ++file.high_bytes[byte - 0x80];
    }
}

std::string quoted(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char byte : text) {
        if (byte == '"') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out + '"';
}
