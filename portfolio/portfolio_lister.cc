// Streaming a portfolio file into fixed-width lines, one per listed record.
#include "portfolio_lister.h"

#include <string_view>

#include "data_file.h"
#include "free_space.h"
#include "output_file.h"
#include "portfolio_watch.h"

// The slot of every field number, with its column's width.
constinit static std::array<FieldSlot, PORTFOLIO_FIELDS> portfolio_fields = [] {
    std::array<FieldSlot, PORTFOLIO_FIELDS> slots{};
    for (std::size_t i = 0; i < PORTFOLIO_FIELDS; ++i)
        slots[i].width = static_cast<std::int16_t>(LISTING_WIDTHS[i]);
    return slots;
}();

// The state of one file's listing. The start values describe a record that
// has just been completed and is to be skipped, so the CR that opens the
// file starts the first record without writing anything.
struct Listing {
    bool skip_record = true;
    std::size_t slot = PORTFOLIO_FIELDS;  // PORTFOLIO_FIELDS: all fields have been read
    std::size_t position = 0;        // bytes of the current field kept so far
    bool at_end = false;
};

static bool held_by_hold_field()
{
    return is_hold_letter(portfolio_fields[HOLD_FIELD].buffer[0]);
}

// Writes exactly the slot's width: its bytes up to the first zero byte, then
// spaces. The guard is asked even for a slot that writes nothing.
static void write_column(const FieldSlot& slot, const DataVolume& volume)
{
    if (!space_available(volume))
        return;
    std::size_t width = static_cast<std::size_t>(slot.width);
    std::string_view kept(reinterpret_cast<const char*>(slot.buffer.data()), width);
    std::string_view text = kept.substr(0, kept.find('\0'));
    write_output(text);
    write_output_spaces(width - text.size());
}

// Once the guard has tripped, the rest of the file is given up.
static void write_record(Listing& listing, const DataVolume& volume)
{
    for (const FieldSlot& slot : portfolio_fields) {
        write_column(slot, volume);
        if (!space_ok) {
            listing.at_end = true;
            break;
        }
    }
    write_line_end();
}

// A CR (or the end of the file) ends a record only when all its fields were
// terminated; a CR inside a record is dropped.
static void end_record(Listing& listing, const DataVolume& volume)
{
    bool held = !listing.skip_record && listing.slot == PORTFOLIO_FIELDS && held_by_hold_field();
    if (held)
        listing.skip_record = true;
    if (listing.slot != PORTFOLIO_FIELDS) {
        if constexpr (WATCHED)
            watch_record_runs_on(listing.slot);
        return;
    }
    if constexpr (WATCHED)
        watch_portfolio_record(held ? Outcome::HELD : listing.skip_record ? Outcome::EXCLUDED : Outcome::LISTED);
    if (!listing.skip_record)
        write_record(listing, volume);
    listing.slot = 0;
    listing.position = 0;
    listing.skip_record = false;
}

// Bytes after the last slot's terminator have no slot and are dropped, as
// are further terminators, until the CR that ends the record.
static void end_field(Listing& listing)
{
    if (listing.slot == PORTFOLIO_FIELDS) {
        if constexpr (WATCHED)
            watch_extra_field();
        return;
    }
    if constexpr (WATCHED)
        watch_portfolio_field_end(listing.slot);
    FieldSlot& slot = portfolio_fields[listing.slot];
    if (listing.position <= static_cast<std::size_t>(slot.width))
        slot.buffer[listing.position] = 0;
    listing.position = 0;
    ++listing.slot;
}

static void keep_byte(Listing& listing, unsigned char byte)
{
    if constexpr (WATCHED)
        watch_content_byte(byte);
    if (listing.slot == PORTFOLIO_FIELDS)
        return;
    FieldSlot& slot = portfolio_fields[listing.slot];
    if constexpr (WATCHED)
        if (listing.position < static_cast<std::size_t>(slot.width))
            watch_column_byte(byte);
    if (listing.position <= static_cast<std::size_t>(slot.width))
        slot.buffer[listing.position++] = byte;
}

static void take_byte(Listing& listing, unsigned char byte, const DataVolume& volume)
{
    switch (byte) {
    case MARK_EXCLUDED: listing.skip_record = true; break;
    case MARK_ACTIVE: break;
    case RECORD_END: end_record(listing, volume); break;
    case FIELD_TERMINATOR: end_field(listing); break;
    default: keep_byte(listing, byte); break;
    }
}

void list_portfolio_file(InputFile& file, const DataVolume& volume)
{
    if constexpr (WATCHED)
        watch_portfolio_file(file);
    Listing listing;
    while (!listing.at_end) {
        auto block = read_block(file);
        if (block.empty()) {
            listing.at_end = true;
            if constexpr (WATCHED)
                watch_portfolio_end();
            end_record(listing, volume);
        }
        for (auto byte = block.begin(); byte != block.end() && !listing.at_end; ++byte) {
            if constexpr (WATCHED)
                watch_portfolio_byte(offset_of(file, &*byte), *byte);
            take_byte(listing, *byte, volume);
        }
    }
}
