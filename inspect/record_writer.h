// Writing shown records to standard output as a table for the terminal,
// as CSV (RFC 4180), as JSON Lines or as an SQL script, texts decoded to
// UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "code_page.h"
#include "held_text.h"
#include "shown_record.h"
#include "sql_rows.h"
#include "standard_output.h"
#include "text_escape.h"

enum class Format { TABLE, CSV, JSON, SQL };

// The format of a --format name: table, csv, json or sql.
std::optional<Format> format_named(std::string_view name);

struct RecordWriter {
    Format format;
    Encoding encoding;
    SqlDialect dialect = SqlDialect::SQLITE;
    bool header_written = false;
    bool budget = true;  // the kind of the CSV header written
    bool budget_tables = false;     // the SQL tables made so far
    bool portfolio_table = false;
    SqlRows sql_rows = {};          // held for the statements that load them
    // The record being written. A table, CSV or JSON writes a record once
    // it has ended, so that a record a failure cuts short is not written:
    // until then its text is pending, but for what is beyond the bound of
    // memory (a CSV repeats a budget record's own fields in each of its
    // rows, so that its text may be far larger than the file). What a
    // format writes after the record's fields waits in `later`; the cells
    // that begin each CSV row of a budget record are made once, in `start`.
    HeldText pending = {}, later = {}, start = {};
    bool header_in_pending = false;  // the CSV header, with the first record
    bool head_written = false;
    std::size_t items = 0;
};

// An SQL script is one transaction: it begins before the first record and
// ends after the last, with COMMIT; or, where a file was refused or could
// not be read, with ROLLBACK and a comment that says why, so that nothing
// of it is kept.
// A PostgreSQL script, which psql loads, first asks psql to stop at the
// first error: were it to go on past a COPY that failed, it would read the
// rows that follow as statements.
void begin_script(const RecordWriter& writer);
void end_script(RecordWriter& writer, const std::string& refused = {});


// The SQL type of the columns that hold a data file's texts: TEXT, or for
// raw bytes BLOB (BYTEA in PostgreSQL).
const char* text_type(const RecordWriter& writer);

// What writes the records of the file at the path as they are read.
RecordSink record_sink(RecordWriter& writer, const std::string& path);

// Forgets the record being written, which a failure has cut short.
void drop_record(RecordWriter& writer);
