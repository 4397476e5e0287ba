// Paths as ark_inspect looks at them beyond what the programs ask: sizes
// and the names a directory holds, for progress and for hints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The size of the file the path names; 0 when it cannot be told.
std::uint64_t file_size(const std::string& path);

// The names in the directory; none when it cannot be listed.
std::vector<std::string> names_in(const std::string& directory);

// Whether the path ends with a directory separator of this system.
bool ends_with_separator(const std::string& path);

// The path's last part: what follows its last separator.
std::string name_part(const std::string& path);
