// The system calls through which a run reads its data files, makes and
// writes its output, and asks how much room the data directory's volume
// has left: one table, the system's own calls unless something stands in
// for them. Whatever replaces a call sets it once, at its start, before any
// run: ark_inspect's dry run (nothing made or written, the room the output
// would take counted), the programs' fault builds (calls that fail on
// request), the unit tests (scripted answers) and the fuzz targets (output
// kept in memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "system.h"
#include "volume.h"

struct RunIo {
    // Data files: up to size bytes, in sequence or from an offset (readers
    // in other threads may read the same file meanwhile).
    // @return the count read, 0 at the end of the file, negative on an error
    std::ptrdiff_t (*read)(SystemFile file, unsigned char* bytes, std::size_t size);
    std::ptrdiff_t (*read_at)(SystemFile file, unsigned char* bytes, std::size_t size, std::uint64_t offset);

    // The output: opened for writing, made when it does not exist, its
    // contents kept until it is emptied; which stored file it is (none for
    // a device or pipe); emptied when it is a stored file; written, up to
    // size bytes (the count, which may be short; 0 or negative on an error);
    // closed (false when the close reported an error).
    SystemFile (*create_output)(const std::string& path);
    std::optional<FileIdentity> (*identity_of_output)(SystemFile file);
    bool (*empty_output)(SystemFile file);
    std::ptrdiff_t (*write_output)(SystemFile file, const char* bytes, std::size_t size);
    bool (*close_output)(SystemFile file);

    // The volume that holds the directory of a data file; the bytes an
    // unprivileged writer may still use on it (a query that fails answers
    // with the largest count, so that it never trips the guard).
    DataVolume (*open_volume)(const std::string& data_file_path);
    std::uint64_t (*free_bytes)(const DataVolume& volume);
    void (*close_volume)(DataVolume& volume);
};

extern RunIo run_io;
