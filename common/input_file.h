// Reading a data file as raw bytes, in large blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exit_status.h"
#include "system.h"

struct InputFile {
    SystemFile handle = NO_FILE;
    std::optional<FileIdentity> identity;
    ExitStatus read_failure = EXIT_NO_DATA_FILE;  // the status a failed read ends the run with
    bool rereadable = false;    // bytes can be read again by offset
    std::vector<unsigned char> buffer;
    std::uint64_t position = 0;  // offset in the file of buffer[0]
    std::size_t next = 0;        // first unread byte in buffer
    std::size_t end = 0;         // bytes held in buffer
    bool by_offset = false;      // a range: read by offset, up to limit
    std::uint64_t limit = UINT64_MAX;
};

// Opens a data file for reading. A read that fails later ends the run with
// read_failure: a read error is never taken for the end of the file.
// @return false when the path cannot be opened or names a directory.
bool open_input_file(InputFile& file, const std::string& path,
                     ExitStatus read_failure = EXIT_NO_DATA_FILE);

// Makes a reader of a stored file read its bytes from start up to limit
// (UINT64_MAX: to its end), by offset, so that readers of one file can work
// in different threads. What it held unread is let go.
void read_by_offset(InputFile& file, std::uint64_t start, std::uint64_t limit);

// A second reader of an open stored file, reading by offset as above. It
// shares the file's handle, and is not closed.
InputFile range_of(const InputFile& file, std::uint64_t start, std::uint64_t limit);

// The offset up to which a reader has read: its limit, once a range has
// been read to the end, unless the file ends before it.
inline std::uint64_t read_up_to(const InputFile& file)
{
    return file.position + file.end;
}

// Every block that read_block returns is followed in memory by this many
// bytes that are no part of the file but may be read, so that a short text
// of the block can be read in whole words that run past its end.
inline constexpr std::size_t BLOCK_SLACK = 16;

// Makes the reader read at most this many bytes at a time (the default is
// large; small blocks let tests cut texts across blocks).
void set_block_size(InputFile& file, std::size_t size);

// The next unread bytes of the file, consumed by this call.
// @return an empty span at the end of the file.
std::span<const unsigned char> read_block(InputFile& file);

// The next byte, or -1 at the end of the file.
int read_byte(InputFile& file);

// The offset in the file of a byte of the span that read_block returned last.
inline std::uint64_t offset_of(const InputFile& file, const unsigned char* byte)
{
    return file.position + static_cast<std::uint64_t>(byte - file.buffer.data());
}

// Appends the size bytes that stand at the offset to text, reading them again
// from the file (which must be rereadable); a failure or a file that has
// become shorter ends the run like a failed read.
void read_again(InputFile& file, std::uint64_t offset, std::uint64_t size, std::string& text);

void close_input_file(InputFile& file);
