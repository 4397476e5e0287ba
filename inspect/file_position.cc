// Where a byte offset stands for an editor or terminal: its line, counted
// by LF bytes as editors count them, and its column in bytes.
#include "file_position.h"

#include <algorithm>

#include "data_file.h"
#include "input_file.h"
#include "exit_status.h"

std::vector<LineColumn> lines_and_columns(const std::string& path, const std::vector<std::uint64_t>& offsets)
{
    std::vector<LineColumn> places(offsets.size());
    InputFile file;
    if (offsets.empty() || !open_input_file(file, path))
        return places;
    std::uint64_t line = 1, line_start = 0, at = 0;
    std::size_t next = 0;
    try {
        for (auto block = read_block(file); !block.empty() && next < offsets.size(); block = read_block(file)) {
            for (unsigned char byte : block) {
                for (; next < offsets.size() && offsets[next] == at; ++next)
                    places[next] = LineColumn{line, at - line_start + 1};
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
    for (; next < offsets.size() && offsets[next] == at; ++next)
        places[next] = LineColumn{line, at - line_start + 1};
    close_input_file(file);
    return places;
}
