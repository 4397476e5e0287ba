// A record of a data file as `records` shows it: its fields as they stand,
// and what the program makes of it. A record is told to its writer as its
// bytes pass, field by field and item by item, and only the fields that a
// format writes again later are kept: its first ones, and those of its
// latest item. So a record of any number of fields, or a field of any
// size, needs no more memory than a small one.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "data_file.h"
#include "held_text.h"
#include "watch.h"

struct ShownItem {
    std::size_t first_field;   // of its four: amount, class, a field not read, label
    Outcome outcome;
};

struct ShownRecord {
    bool budget;
    std::uint64_t number;          // from 1, in its file
    std::uint64_t offset;          // of its first byte (a budget record's mark)
    int mark;                      // the byte that marked it (LF or 0x01), or -1
    Outcome outcome;               // of a portfolio record, once it has ended
    std::size_t fields = 0;        // how many have ended
    std::vector<HeldText> kept;    // its first fields, as they ended
    std::array<HeldText, ITEM_FIELDS> item;  // the fields of its latest item, by their place in it
};

// How many of a record's first fields are kept: a budget record's own
// fields, before its items; every field of a portfolio record.
std::size_t kept_fields(bool budget);

// The text of a field that has ended, where it is still kept; none for a
// field the record does not have.
const HeldText* field_text(const ShownRecord& record, std::size_t number);

// What a record's writer is told, in this order: the record begins; each
// field ends (its text given); its first fields have all ended, or the
// record did before it had them all; each item ends, once its fields have;
// the record ends. A record that a failure cuts short is not ended.
struct RecordSink {
    std::function<void(const ShownRecord&)> begun;
    std::function<void(const ShownRecord&, std::size_t number, const HeldText& text)> field_ended;
    std::function<void(const ShownRecord&)> head_ended;
    std::function<void(const ShownRecord&, const ShownItem&)> item_ended;
    std::function<void(const ShownRecord&)> ended;
};

// The record being read, put together from what the watchers see.
struct RecordShow {
    RecordSink sink;
    ShownRecord record{};
    // The bytes of the field being read go straight to where it is kept
    // (`field` for one that is not), which holds those of an earlier field
    // until its first byte comes: an item is told once its label has ended.
    HeldText field = {};
    bool open_fresh = true;
    std::deque<ShownItem> waiting = {};  // items told before all their fields ended
    bool head_told = false;
    // For a budget file, read block by block: the block being scanned, and
    // where the bytes of the field being read that are not in `field` yet
    // begin. A CR at the end of an earlier block is held back, as it may
    // be the one that ends the record, which is no field's.
    std::string block = {};
    std::uint64_t block_offset = 0;
    std::uint64_t field_start = 0;
    bool cr_held = false;
};

void begin_shown_record(RecordShow& show, bool budget, std::uint64_t number, std::uint64_t offset, int mark);

// Where the field being read is kept.
HeldText& open_field(RecordShow& show);

// Bytes of the field being read.
inline void add_field_bytes(RecordShow& show, std::string_view bytes)
{
    HeldText& open = open_field(show);
    if (show.open_fresh)
        clear_held(open);
    show.open_fresh = false;
    hold(open, bytes);
}

// Forgets the bytes of the field being read (bytes before a file's first
// record, which are no field's).
void forget_field_bytes(RecordShow& show);

// The field being read ends.
void end_shown_field(RecordShow& show);

// An item's fields are the four from its first; it is told once they have
// ended, or its record has.
void end_shown_item(RecordShow& show, const ShownItem& item);

// The record ends, with the field being read as its last where that holds
// any bytes.
void end_shown_record(RecordShow& show, Outcome outcome);
