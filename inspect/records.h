// ark_inspect records: every record of data files, with what the programs
// make of it, for the terminal or for moving old data elsewhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input_file.h"
#include "record_writer.h"

// Which program's files the paths are: by their names, unless given.
enum class FileKind { BUDGET, PORTFOLIO };

// Reads an open data file to its end, or to where its kind's program would
// stop, with the program's own scanner or lister, so that the watchers see
// every record; a stop is thrown as RunFailure.
void read_data_file(InputFile& file, FileKind kind, const std::string& path);

// Writes the records of each file.
// @return 0, 1 when a file stops being readable as its kind (what the
//         program would give status 5 or 6 for), 2 when a file cannot be read
int show_records(const std::vector<std::string>& paths, RecordWriter& writer, std::optional<FileKind> kind);
