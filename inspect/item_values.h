// What an item's amount field comes to, as a person or a database reads
// it: the exact number the field denotes, and the single-precision value
// the program adds, written as the report writes a total.
#pragma once

#include <string>
#include <string_view>

struct ItemValues {
    std::string exact;  // "1234567.89"
    std::string added;  // "1234567.88"
};

ItemValues values_of(std::string_view amount_field);

// The value as the report's amount column writes it, without its padding.
std::string added_amount(float amount);
