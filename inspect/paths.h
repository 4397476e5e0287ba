// Paths as ark_inspect looks at them beyond what the programs ask: sizes
// and the names a directory holds, for progress and for hints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system.h"

// The device that takes every write and keeps nothing: where a dry run
// that is only watched sends its output.
extern const char* const NULL_DEVICE;

// The size of the file the path names; 0 when it cannot be told.
std::uint64_t file_size(const std::string& path);

// The name with its ASCII letters in lower case, as DOS compares names.
std::string lower_case(std::string name);

// The paths of the files beside the path whose names differ from its last
// part in letter case alone: what a data file copied from DOS media is
// named instead. None where the path itself names a file, as it does for
// every variant on a file system that ignores case.
std::vector<std::string> case_variants(const std::string& path);

// Whether the path ends with a directory separator of this system.
bool ends_with_separator(const std::string& path);

// The path's last part: what follows its last separator.
std::string name_part(const std::string& path);

// Up to `count` bytes of the file from the offset; fewer where it ends or
// cannot be read.
std::string bytes_of(const std::string& path, std::uint64_t offset, std::size_t count);

// Whether the path lies on a file system of the kernel's (/proc, /sys):
// its files look stored, but the kernel answers their writes, and no new
// file may be made there.
bool on_kernel_file_system(const std::string& path);

// What the path names when it is an existing file that may refuse writes
// or take them without storing them as a file does ("a character
// device", "a named pipe", ...); empty for a stored file, the null device,
// or no file.
std::string refusing_kind(const std::string& path);

// Why a data file that could not be opened as a stored file is refused,
// as told after its name: what it is instead ("is a named pipe, not a
// data file"), or the system's reason, taken before anything else is asked
// of the system.
std::string stored_file_refusal(const std::string& path);

// What a data file that a run reads was as it stood, to tell afterwards
// whether something wrote to it (or put another file in its place) while it
// was read; none where no stored file is there.
std::optional<FileState> state_of_path(const std::string& path);

// What is told of a data file written while it was read.
inline constexpr const char* CHANGED_WHILE_READ = "changed while it was read: run again when nothing writes to it";

// Whether the path's last name stands in its directory as anything: a
// link whose target is missing, or a loop of links, among them.
bool has_entry(const std::string& path);

// Whether the path names a named pipe (a FIFO).
bool is_named_pipe(const std::string& path);

// What the path names when it is an existing file that holds nothing
// stored, whose bytes another process or a device gives as they are read,
// and whose opening or reading may wait for ever ("a named pipe", "a
// character device", "a socket"); empty for anything else, the null
// device among them.
std::string unstored_kind(const std::string& path);

// The directory that holds the file the path names, as a person writes it:
// without the separator at its end that Windows paths keep.
std::string containing_directory(const std::string& path);

// The path's first directory that does not exist, from its start; empty
// when every directory of it exists.
std::string first_missing_directory(const std::string& path);

// Removes the directory if it is empty; anything else is left.
void remove_empty_directory(const std::string& path);

