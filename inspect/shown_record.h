// A record of a data file as `records` shows it: its fields as they stand,
// and what the program makes of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    std::vector<std::string> fields;
    std::vector<ShownItem> items;  // of a budget record
    Outcome outcome;               // of a portfolio record
};
