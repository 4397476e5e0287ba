// Reading a data file as raw bytes, in large blocks.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "system.h"

struct InputFile {
    SystemFile handle = NO_FILE;
    std::optional<FileIdentity> identity;
    std::vector<unsigned char> buffer;
    std::size_t next = 0;  // first unread byte in buffer
    std::size_t end = 0;   // bytes held in buffer
};

// Opens a data file for reading.
// @return false when the path cannot be opened or names a directory.
bool open_input_file(InputFile& file, const std::string& path);

// The next unread bytes of the file, consumed by this call.
// @return an empty span at the end of the file; a read error counts as the end.
std::span<const unsigned char> read_block(InputFile& file);

// The next byte, or -1 at the end of the file (or on a read error).
int read_byte(InputFile& file);

void close_input_file(InputFile& file);
