// What the budget steps tell ark_inspect (see watch.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "aggregation_tree.h"
#include "input_file.h"
#include "report_writer.h"
#include "watch.h"

// An item whose label has just ended. Texts are those the scan kept: an
// excluded record's are empty, and so is the label of one that began with
// "Not" and was let go of early.
struct WatchedItem {
    Outcome outcome;              // COUNTED, EXCLUDED (its record) or NOT_LABEL
    std::uint64_t amount_offset;  // where the amount field begins in the file
    std::uint64_t label_end;      // where the label's terminator stands
    std::int64_t amount_field;    // the field number of the amount
    std::string_view amount_text, class_text, label, title;
    float amount;                 // as read, for a counted item
    bool new_entry;               // a counted item whose key had no entry yet
};

// The scan of a budget file begins, before its first two bytes are read.
void watch_budget_file(const InputFile& file);

// A record begins: its mark (LF, or 0x01 for an excluded record) stands
// at the offset.
void watch_budget_record(std::uint64_t mark_offset, bool excluded);

void watch_budget_item(const WatchedItem& item);

// The scan takes a block of the file, which begins at the offset.
void watch_budget_block(const unsigned char* bytes, std::size_t size, std::uint64_t offset);

// The field terminator at the offset ends a field.
void watch_budget_field_end(std::uint64_t offset);

// The line break at the offset stands where the layout allows none: after
// `fields` field terminators of its record.
void watch_bad_line(std::uint64_t offset, std::int64_t fields, unsigned char byte);

// The file has ended after `fields` terminators of its last record.
void watch_budget_end(std::int64_t fields);

// A report line for the entry (numbered in order of first occurrence) is
// put together.
void watch_report_line(std::uint32_t entry, const EntryKey& key);

// One of its texts is wider than its column, and the run ends.
void watch_text_too_long(ReportColumn column, std::string_view text, std::size_t width);
