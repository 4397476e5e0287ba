// The layout of the data files: the bytes every one of them is built of,
// the fields of budget and of portfolio records, and the files' names. The
// one place where each is stated.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

// Bytes with a structural meaning; every other byte is field content.
inline constexpr unsigned char FIELD_TERMINATOR = 0x1E;  // ends every field
inline constexpr unsigned char RECORD_END = 0x0D;        // CR: ends a record
inline constexpr unsigned char MARK_ACTIVE = 0x0A;       // LF: next record counts
inline constexpr unsigned char MARK_EXCLUDED = 0x01;     // next record is left out

// LF or 0x01: the byte after a CR that marks the next record.
constexpr bool is_mark(unsigned char byte)
{
    return byte == MARK_ACTIVE || byte == MARK_EXCLUDED;
}

// CR, LF or 0x01: the bytes that end a record or mark the next one.
constexpr bool is_line_break(unsigned char byte)
{
    return byte == RECORD_END || is_mark(byte);
}

constexpr bool is_structural(unsigned char byte)
{
    return byte == FIELD_TERMINATOR || is_line_break(byte);
}

// ---- Budget records

// Budget field 9 may hold CR, LF and 0x01 without ending its record.
inline constexpr long long MULTILINE_FIELD = 9;

// Field 1 of a budget record is its title.
inline constexpr long long TITLE_FIELD = 1;

// Budget items repeat every four fields from field 12: amount, class, a
// field that is not read, label.
inline constexpr long long FIRST_ITEM_FIELD = 12;
inline constexpr long long ITEM_FIELDS = 4;

// Where each of an item's fields stands among its four.
inline constexpr long long ITEM_AMOUNT = 0;
inline constexpr long long ITEM_CLASS = 1;
inline constexpr long long ITEM_UNREAD = 2;
inline constexpr long long ITEM_LABEL = 3;
static_assert(ITEM_LABEL == ITEM_FIELDS - 1, "the label is an item's last field");

// For a budget record after n field terminators: (n - 12) mod 4 with the
// quotient truncated toward zero, negative for some n below 12, and zero
// exactly where a record may end (0, 4, 8, 12, 16 ...).
constexpr long long remainder_of(long long n)
{
    return (n - FIRST_ITEM_FIELD) % ITEM_FIELDS;
}

// Whether a record may end after n field terminators, outside field 9:
// after none, after whole groups of four before the items, after whole
// items. A line break anywhere else fails the scan.
constexpr bool record_may_end_after(long long n)
{
    return remainder_of(n) == 0;
}
static_assert(record_may_end_after(0) && record_may_end_after(FIRST_ITEM_FIELD)
                  && record_may_end_after(FIRST_ITEM_FIELD + ITEM_FIELDS) && !record_may_end_after(MULTILINE_FIELD)
                  && !record_may_end_after(FIRST_ITEM_FIELD + ITEM_LABEL),
              "records end before field 0, after whole items, never inside field 9");

// A label that begins with these letters counts for nothing.
inline constexpr std::string_view NOT_PREFIX = "Not";

// ---- Portfolio records

// A portfolio record has exactly this many fields, numbered from 0.
inline constexpr std::size_t PORTFOLIO_FIELDS = 23;

// The width of each field's column in the listing; 0: not listed. Fields
// 0, 2 to 5, 14 and 17 to 19 are listed.
inline constexpr std::array<std::size_t, PORTFOLIO_FIELDS> LISTING_WIDTHS{
    10, 0, 12, 8, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 15, 15, 8, 0, 0, 0,
};
inline constexpr std::size_t WIDEST_COLUMN = *std::max_element(LISTING_WIDTHS.begin(), LISTING_WIDTHS.end());

// A record whose field 13 begins with one of these letters is held back:
// only that first byte of the field is ever read.
inline constexpr std::size_t HOLD_FIELD = 13;
constexpr bool is_hold_letter(unsigned char first)
{
    return first == 'H' || first == 'I';
}

// ---- The files of a data directory

inline constexpr std::string_view BUDGET_FILE = "budget.ark";
inline constexpr std::string_view BUDGET_SECOND_FILE = "bud2.ark";
inline constexpr std::string_view PORTFOLIO_FILE = "portfol.ark";
inline constexpr std::string_view PORTFOLIO_SECOND_FILE = "port2.ark";

// Every data file a data directory may hold. The output never replaces any
// of them, whether or not the run reads it.
inline constexpr std::array<std::string_view, 4> DATA_FILES{
    BUDGET_FILE, BUDGET_SECOND_FILE, PORTFOLIO_FILE, PORTFOLIO_SECOND_FILE};
