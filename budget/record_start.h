// Finding, from any byte of a budget file, where a record certainly
// starts, whatever the scan had read before: where a chunk of the file may
// be scanned on its own.
#pragma once

#include <cstdint>

#include "input_file.h"

// Where a chunk's scan starts: just after the mark that begins a record,
// and whether that record is excluded.
struct ChunkStart {
    std::uint64_t offset;
    bool excluded;
};

// What a search for where a record starts found.
struct RecordStartSearch {
    enum Found { FOUND, NONE, FILE_END, UNREADABLE } found;
    ChunkStart start;    // FOUND: just after the record's mark
    std::uint64_t stop;  // just past the last byte looked at; FILE_END and
                         // UNREADABLE: where the file ended or could not be read
};

// Looks from `from` on, for a stretch of the file, for the first record
// start that is certain: a CR that ends a record, then a mark. The scan's
// state at `from` is not known, so the field counts it may have reached
// are followed together, one pass over the bytes, and a CR counts once no
// count that the layout allows makes it field 9's content. Only a count
// that fails the scan at a line break is let go of; should none be left,
// no start is found, since a scan fails there. A file of `size` bytes is
// not read past its end.
RecordStartSearch find_record_start(const InputFile& file, std::uint64_t from, std::uint64_t size);
