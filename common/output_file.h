// The one output file of a run: created safely, written through a buffer,
// and any failed write remembered so that it is never reported as success.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system.h"

// Creates or truncates the output file. The file is not truncated, and the
// call fails, when the path names one of the given data files (directly or
// through a link).
// @return false when the file cannot be opened for writing or is a data file.
bool open_output_file(const std::string& path,
                      std::span<const std::optional<FileIdentity>> data_files);

// The identity of the open output file; none for a device or pipe.
const std::optional<FileIdentity>& output_identity();

// Writes bytes to the output; a failure is remembered, not reported.
void write_output(std::string_view bytes);

// Writes count spaces.
void write_output_spaces(std::size_t count);

// The CR LF that ends every output line.
inline constexpr std::string_view LINE_END = "\r\n";

// Writes the CR LF that ends every output line.
void write_line_end();

// Hands all pending output to the system.
void flush_output();

// Bytes written but not yet handed to the system.
std::size_t pending_output_bytes();

// Flushes and closes the output.
// @return false when any write or the close failed.
bool close_output_file();
