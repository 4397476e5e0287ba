// Amounts: reading an item's amount text and writing a total's column.
#pragma once

#include <string>
#include <string_view>

// Reads a decimal amount (commas already removed): leading blanks, an
// optional sign, digits with at most one point, an optional exponent.
// Only the first 17 significant digits count; later ones keep their place
// value. The decimal is rounded correctly to double, then narrowed to
// single precision with halfway cases away from zero.
// @return 0 for a text without digits; never a negative zero, an infinity
//         or a value below the smallest normal single-precision magnitude.
float convert_amount(std::string_view text);

// How many bytes at the start of the text convert_amount reads as the
// number; 0 for a text without digits.
std::size_t amount_length(std::string_view text);

// The field without its commas.
std::string without_commas(std::string_view field);

// An item's amount field as it stands: commas are thousands separators,
// wherever they stand, and are left out before the text is read as above.
float read_amount_field(std::string_view field);

// The number that read_amount_field reads in the field before any
// rounding (its 17 significant digits kept), written exactly in decimal:
// a minus for a negative number, at least two digits after the point and
// no more than it needs, "0.00" for none; where plain digits would be more
// than 100, one digit before the point and the power of ten after an "E"
// (1.5E+400).
std::string exact_amount(std::string_view field);

// The total as "%13.2f" would write its exact value, but with halfway cases
// rounded away from zero and never "-0.00"; an infinite total is 39 asterisks.
std::string format_amount(float total);
