// The columns of what `records` and `report` export: one list per table,
// which the CSV header and rows, the JSON objects and the SQL tables and
// rows are all written from. Adding a column is one line of a list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// A data file's field, or a text made of it, or none.
struct Cell {
    std::string text;
    bool none = false;
};

// What a row is made of: a record and its file; one of its items; or a
// line of the report.
struct ExportRow {
    const std::string* path = nullptr;
    const ShownRecord* record = nullptr;
    const ShownItem* item = nullptr;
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

// A record's field, empty where the record has no such field.
std::string field_of(const ShownRecord& record, std::size_t number);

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

// The CSV header of the columns, and the cells of a row, each cell after a
// comma but the first.
std::string csv_header(const std::vector<Column>& columns);
std::string csv_cells(const RecordWriter& writer, const std::vector<Column>& columns, const ExportRow& row);

// The cells of the columns for no row: as many commas.
std::string csv_blanks(const std::vector<Column>& columns);

// The members of a JSON object, without its braces.
std::string json_members(const RecordWriter& writer, const std::vector<Column>& columns, const ExportRow& row);

std::string sql_create(const RecordWriter& writer, const std::string& table, const std::vector<Column>& columns);

// A row as one INSERT statement of its own.
std::string sql_insert(const RecordWriter& writer, const std::string& table, const std::vector<Column>& columns,
                       const ExportRow& row);

// A row's values as an INSERT lists them: "(1, 'a', ...)".
std::string sql_values(const RecordWriter& writer, const std::vector<Column>& columns, const ExportRow& row);

// A row as a line of a PostgreSQL COPY block, its values tab-separated;
// none where a value cannot stand in one.
std::optional<std::string> copy_line(const RecordWriter& writer, const std::vector<Column>& columns,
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
