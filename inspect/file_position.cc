// Where a byte offset stands for an editor or terminal: its line, counted
// by LF bytes as editors count them, and its column in bytes.
#include "file_position.h"

#include "data_file.h"
#include "exit_status.h"
#include "input_file.h"

Places lines_and_columns(const std::string& path, const std::vector<std::uint64_t>& offsets)
{
    Places places;
    for (std::uint64_t offset : offsets)
        places[offset] = LineColumn{};
    InputFile file;
    if (places.empty() || !open_input_file(file, path))
        return places;
    std::uint64_t line = 1, line_start = 0, at = 0;
    auto next = places.begin();
    try {
        for (auto block = read_block(file); !block.empty() && next != places.end(); block = read_block(file)) {
            for (unsigned char byte : block) {
                if (next != places.end() && next->first == at)
                    (next++)->second = LineColumn{line, at - line_start + 1};
                ++at;
                if (byte == MARK_ACTIVE) {
                    ++line;
                    line_start = at;
                }
            }
        }
    } catch (const RunFailure&) {
        // A read that fails leaves the rest without a place.
    }
    // An offset at the end of the file stands after its last byte.
    if (next != places.end() && next->first == at)
        next->second = LineColumn{line, at - line_start + 1};
    close_input_file(file);
    return places;
}
