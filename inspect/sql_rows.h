// The rows of an SQL script, gathered into statements that load in bulk:
// for SQLite, many rows in one INSERT; for PostgreSQL, COPY ... FROM STDIN
// blocks, as PostgreSQL's own dumps load their rows. A table's rows are
// held until a statement is full (in rows or bytes) or the script ends, so
// that the rows held stay few and small whatever the file.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "held_text.h"

// The rows of one table not written yet: a statement's values, or lines of
// a COPY block.
struct HeldRows {
    std::string columns;  // the table's column list, "(a, b, ...)"
    HeldText rows;
    std::size_t count = 0;
};

// Each table's held rows, by table name.
struct SqlRows {
    std::map<std::string, HeldRows> tables;
};

// The most rows, and about the most bytes, that one statement holds.
inline constexpr std::size_t ROWS_PER_STATEMENT = 1000;
inline constexpr std::size_t BYTES_PER_STATEMENT = 1 << 20;
