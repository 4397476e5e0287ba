// The columns of a budget report line: the one place where their widths
// are stated.
#pragma once

#include <array>
#include <cstddef>

// The text columns of a report line, in their order.
enum class ReportColumn { LABEL, CLASS, TITLE };

// The widths of the label, class and title columns, each filled with
// spaces; a text wider than its column ends the run.
inline constexpr std::array<std::size_t, 3> TEXT_COLUMN_WIDTHS{25, 20, 25};

// The total stands right-aligned in this many bytes, or more where it is
// longer, then CR LF.
inline constexpr std::size_t TOTAL_WIDTH = 13;

// Where the total's column begins.
inline constexpr std::size_t TOTAL_COLUMN = TEXT_COLUMN_WIDTHS[0] + TEXT_COLUMN_WIDTHS[1] + TEXT_COLUMN_WIDTHS[2];
