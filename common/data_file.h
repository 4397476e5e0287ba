// Byte structure shared by every data file both programs read.
#pragma once

#include <array>
#include <string_view>

// Bytes with a structural meaning; every other byte is field content.
inline constexpr unsigned char FIELD_TERMINATOR = 0x1E;  // ends every field
inline constexpr unsigned char RECORD_END = 0x0D;        // CR: ends a record
inline constexpr unsigned char MARK_ACTIVE = 0x0A;       // LF: next record counts
inline constexpr unsigned char MARK_EXCLUDED = 0x01;     // next record is left out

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

inline constexpr std::string_view BUDGET_FILE = "budget.ark";
inline constexpr std::string_view BUDGET_SECOND_FILE = "bud2.ark";
inline constexpr std::string_view PORTFOLIO_FILE = "portfol.ark";
inline constexpr std::string_view PORTFOLIO_SECOND_FILE = "port2.ark";

// Every data file a data directory may hold. The output never replaces any
// of them, whether or not the run reads it.
inline constexpr std::array<std::string_view, 4> DATA_FILES{
    BUDGET_FILE, BUDGET_SECOND_FILE, PORTFOLIO_FILE, PORTFOLIO_SECOND_FILE};
