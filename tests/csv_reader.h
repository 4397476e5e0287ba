// Reading CSV back as RFC 4180 writes it, for the tests of the exports:
// rows end with CR LF, a quoted cell may hold anything, "" inside quotes is
// one quote.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using CsvRow = std::vector<std::string>;

// The rows of the text; none when it is not well-formed CSV (a quote
// inside an unquoted cell, text after a closing quote, an unclosed quote,
// a row without its CR LF).
std::optional<std::vector<CsvRow>> csv_rows(std::string_view text);
