// The search for a record start, followed over every field count the scan
// may have reached.
#include "record_start.h"

#include <algorithm>

#include "data_file.h"
#include "run_io.h"
#include "scan_tuning.h"

namespace {

// The field counts that a scan may have reached, as a set: bit n for a
// count n below 12, and bit 12 + r for a count of 12 or more whose
// remainder is r. Past 11 a count matters only by its remainder, so these
// sixteen states are all that decide what a line break does.
using FieldCounts = std::uint32_t;
constexpr FieldCounts ANY_COUNT = (1u << (FIRST_ITEM_FIELD + ITEM_FIELDS)) - 1;
constexpr FieldCounts IN_FIELD_9 = 1u << MULTILINE_FIELD;
constexpr FieldCounts TOP_COUNT = 1u << (FIRST_ITEM_FIELD + ITEM_FIELDS - 1);
static_assert(FIRST_ITEM_FIELD + ITEM_FIELDS == 16 && MULTILINE_FIELD < FIRST_ITEM_FIELD,
              "a count and the remainders past field 11 fit one 16-bit set");

// The states after which a record may end: bit 12 stands for every count
// of whole items.
constexpr FieldCounts RECORD_MAY_END = [] {
    FieldCounts counts = 0;
    for (long long n = 0; n <= FIRST_ITEM_FIELD; ++n)
        if (record_may_end_after(n))
            counts |= 1u << n;
    return counts;
}();
static_assert(RECORD_MAY_END == (1u << 0 | 1u << 4 | 1u << 8 | 1u << 12));

FieldCounts after_terminator(FieldCounts counts)
{
    return ((counts << 1) & ANY_COUNT) | (counts & TOP_COUNT ? 1u << FIRST_ITEM_FIELD : 0);
}

// A line break is content in field 9; elsewhere a count where no record
// may end fails the scan, so it drops out of the set.
FieldCounts after_line_break(FieldCounts counts, unsigned char byte)
{
    FieldCounts in_field_9 = counts & IN_FIELD_9;
    FieldCounts ending = counts & RECORD_MAY_END;
    if (byte == RECORD_END)
        return in_field_9 | ending;
    return in_field_9 | (ending ? 1u : 0u);
}

}  // namespace

RecordStartSearch find_record_start(const InputFile& file, std::uint64_t from, std::uint64_t size)
{
    RecordStartSearch search{RecordStartSearch::NONE, {}, std::min(size, from + SEARCH_BYTES)};
    unsigned char bytes[SEARCH_BLOCK];
    FieldCounts counts = ANY_COUNT;
    bool record_ended = false;  // the byte before ended a record, whatever the count was
    for (std::uint64_t at = from; at < search.stop;) {
        std::ptrdiff_t count = run_io.read_at(
            file.handle, bytes, std::min<std::uint64_t>(SEARCH_BLOCK, search.stop - at), at);
        if (count <= 0) {
            search.found = count < 0 ? RecordStartSearch::UNREADABLE : RecordStartSearch::FILE_END;
            search.stop = at;
            return search;
        }
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            unsigned char byte = bytes[i];
            if (record_ended && is_mark(byte)) {
                search.found = RecordStartSearch::FOUND;
                search.start = ChunkStart{at + static_cast<std::uint64_t>(i) + 1, byte == MARK_EXCLUDED};
                return search;
            }
            if (byte == FIELD_TERMINATOR)
                counts = after_terminator(counts);
            else if (is_line_break(byte))
                counts = after_line_break(counts, byte);
            // No count at all: the scan fails here, whatever it was.
            if (counts == 0) {
                search.stop = at + static_cast<std::uint64_t>(i) + 1;
                return search;
            }
            record_ended = byte == RECORD_END && !(counts & IN_FIELD_9);
        }
        at += static_cast<std::uint64_t>(count);
    }
    if (search.stop == size)
        search.found = RecordStartSearch::FILE_END;
    return search;
}

