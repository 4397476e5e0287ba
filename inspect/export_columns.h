// The columns of what `records` and `report` export: one list per table,
// which the CSV header and rows, the JSON objects and the SQL tables and
// rows are all written from. Adding a column is one line of a list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "held_text.h"
#include "item_values.h"
#include "record_writer.h"
#include "shown_record.h"

// What a column holds, which says how each format writes it and what SQL
// type holds it.
enum class ColumnKind {
    NAME,       // a path or one of ark_inspect's own texts: TEXT NOT NULL
    INTEGER,    // INTEGER NOT NULL
    FILE_TEXT,  // a data file's text, decoded by the encoding: TEXT, or BLOB for raw bytes
    DECIMAL,    // an exact decimal: NUMERIC NOT NULL; in JSON, beyond a double's range, its text
    SINGLE,     // a number as the report writes a total: NUMERIC NOT NULL
    TRUTH,      // true or false; 1 or 0 in SQL: INTEGER NOT NULL
    REASON,     // a text, or none for what counts: TEXT
    TOTAL,      // a number, or none for a total of asterisks: NUMERIC
    FIELDS,     // every field of the record, as a JSON list
};

// A data file's field, or a text made of it, or none. A field of a
// record is the text kept of it (none where the record has no such field).
struct Cell {
    std::string text;
    bool none = false;
    const HeldText* field = nullptr;
};

// What a row is made of: a record and its file; one of its items; or a
// line of the report.
struct ExportRow {
    const std::string* path = nullptr;
    const ShownRecord* record = nullptr;
    const ShownItem* item = nullptr;
    const ItemValues* values = nullptr;  // of the item's amount
    std::size_t line = 0;
    const std::string* prefix = nullptr;  // of the report's run
    const std::string* flag = nullptr;
    const std::string* label = nullptr;
    const std::string* class_text = nullptr;
    const std::string* title = nullptr;
    const std::string* total = nullptr;  // as the report writes it, without its padding
};

// A column's name in each format; empty where the format leaves it out.
struct ColumnNames {
    std::string csv, json, sql;
};

// Field columns name the field they show (NOT_A_FIELD otherwise). The key
// columns of a table make its SQL primary key, so that a row loaded twice
// is refused.
struct Column {
    ColumnNames names;
    ColumnKind kind;
    Cell (*value)(const ExportRow& row) = nullptr;
    std::size_t field = NOT_A_FIELD;
    bool key = false;

    static constexpr std::size_t NOT_A_FIELD = SIZE_MAX;
};

// "LF", "0x01", or "none" for a record without a mark.
const char* mark_name(int mark);

// Why an item or record gives nothing; empty for what counts.
const char* outcome_reason(Outcome outcome, bool budget);

// A budget record's columns, then its items' (for CSV the two make one
// row, JSON lists the items in the record, SQL keeps them in a table of
// their own); a portfolio record's; a report line's.
const std::vector<Column>& budget_record_columns();
const std::vector<Column>& budget_item_columns();
const std::vector<Column>& portfolio_record_columns();
const std::vector<Column>& report_columns();

// The CSV header of the columns.
std::string csv_header(const std::vector<Column>& columns);

// The cells of a row, each after a comma but the first.
void append_csv_cells(HeldText& out, const RecordWriter& writer, const std::vector<Column>& columns,
                      const ExportRow& row);

// The cells of the columns for no row: as many commas.
std::string csv_blanks(const std::vector<Column>& columns);

// The index of the column that lists every field; the size of the list
// where none does.
std::size_t fields_column(const std::vector<Column>& columns);

// The members of a JSON object of the columns from `first` to `end`
// (indices), each after a comma but where `leading` is false the first;
// without the object's braces.
void append_json_members(HeldText& out, const RecordWriter& writer, const std::vector<Column>& columns,
                         const ExportRow& row, std::size_t first, std::size_t end, bool leading);

// A data file's text (a cell's text, or its field), decoded by the
// writer's encoding, in pieces.
TextPieces file_text_pieces(const RecordWriter& writer, const Cell& cell);

// The style in which a format writes a data file's text.
TextStyle style_of(Format format);

// A data file's text, decoded and written in the style; in a table, in
// double quotes.
void append_file_text(HeldText& out, const RecordWriter& writer, const Cell& cell, TextStyle style);

std::string sql_create(const RecordWriter& writer, const std::string& table, const std::vector<Column>& columns);

// A row as one INSERT statement of its own.
void append_sql_insert(HeldText& out, const RecordWriter& writer, const std::string& table,
                       const std::vector<Column>& columns, const ExportRow& row);

// A row's values as an INSERT lists them: "(1, 'a', ...)".
void append_sql_values(HeldText& out, const RecordWriter& writer, const std::vector<Column>& columns,
                       const ExportRow& row);

// Whether every value of the row can stand in a PostgreSQL COPY block: a
// text with a zero byte cannot.
bool fits_copy(const RecordWriter& writer, const std::vector<Column>& columns, const ExportRow& row);

// A row as a line of a PostgreSQL COPY block, its values tab-separated.
void append_copy_line(HeldText& out, const RecordWriter& writer, const std::vector<Column>& columns,
                      const ExportRow& row);

// The names of a table's columns, as a COPY lists them: "(a, b, ...)".
std::string sql_column_names(const std::vector<Column>& columns);

// Adds a row to its table's held rows, writing them as a statement once it
// is full; a PostgreSQL row that COPY cannot carry (a text with a zero
// byte) is written as an INSERT of its own, whose value stops the load.
void add_sql_row(RecordWriter& writer, const std::string& table, const std::vector<Column>& columns,
                 const ExportRow& row);

// Writes every table's held rows: before the script ends, or another
// statement that must follow them.
void write_held_rows(RecordWriter& writer);
