// Mending a data file's bytes as a copy from DOS media damaged them, read
// and written in blocks, so that a file of any size needs memory for a
// block or two. Each repair puts back bytes whose place the record layout
// fixes; where the layout reads a byte two ways, the byte is left as it is
// and said to be left.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finding_codes.h"
#include "system.h"

// How many places of one kind of change are kept, to be told.
inline constexpr std::size_t PLACES_KEPT = 10;

struct Change {
    std::uint64_t offset;  // in the source file
    std::string what;
};

// The places of one kind of change: how many, and the first few.
struct Changes {
    std::uint64_t count = 0;
    std::vector<Change> first;
};

struct Mending {
    std::map<Code, Changes> repaired, left;
};

// Where the mended bytes go, a piece at a time.
// @return false when a piece could not be written
using MendedPiece = std::function<bool(std::string_view bytes)>;

// Mends the stored file (a budget file or a portfolio file), giving the
// mended bytes to `write` from the first to the last. The first write that
// fails, a failed read, or an interrupt deferred meanwhile ends it there.
// @return false when a read or a write failed, or an interrupt came
bool mend_file(SystemFile file, bool budget, const MendedPiece& write, Mending& mending);

// Where the first LF stands that was a CR alone, where a copy turned every
// CR that no LF followed into LF (mac2unix, unzip -aa); none where the
// file shows no such copy.
std::optional<std::uint64_t> lone_crs_turned_to_lf(SystemFile file, bool budget);

// What a conversion made of the whole stored file, which mending cannot
// undo: "UTF-16", "UTF-16LE" or "UTF-16BE" for a save as UTF-16, "UTF-8"
// where every byte above 0x7F after any byte-order mark is part of a UTF-8
// character and there is one; empty for a file in one byte per character.
std::string reencoding_of(SystemFile file);
