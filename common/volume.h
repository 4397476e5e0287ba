// The volume of the data directory, as the system answers for it. Runs ask
// through run_io (run_io.h), which may stand in for these calls.
#pragma once

#include <cstdint>
#include <string>

#include "system.h"

struct DataVolume {
    std::string directory;        // the directory part of a data file's path, as queries name it
    SystemFile handle = NO_FILE;  // that directory kept open, where that makes queries cheap
};

// The volume that holds the directory of the given data file path.
DataVolume open_system_volume(const std::string& data_file_path);

// Bytes an unprivileged writer may still use on the volume; a query that
// fails answers with the largest count, so it never trips the guard.
std::uint64_t system_free_bytes(const DataVolume& volume);

void close_system_volume(DataVolume& volume);
