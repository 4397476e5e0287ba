// Where a byte offset stands for an editor or terminal: its line, counted
// by LF bytes as editors count them, and its column in bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct LineColumn {
    std::uint64_t line = 0;    // from 1; 0 when the file could not be read that far
    std::uint64_t column = 0;  // from 1
};

// Offsets in a file, each with its line and column.
using Places = std::map<std::uint64_t, LineColumn>;

// The line and column of each offset, in any order, in the file at the
// path, read once from its start.
Places lines_and_columns(const std::string& path, const std::vector<std::uint64_t>& offsets);
