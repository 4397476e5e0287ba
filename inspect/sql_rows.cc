// The rows of an SQL script gathered into statements that load in bulk.
#include "sql_rows.h"

#include "export_columns.h"
#include "standard_output.h"

// Writes the table's held rows as one statement and empties the hold; the column list stays for
// the table's next COPY block. With no rows it writes nothing, so a repeated call is harmless.
static void write_rows(const RecordWriter& writer, const std::string& table, HeldRows& held)
{
    if (held.count == 0)
        return;
    if (writer.dialect == SqlDialect::POSTGRESQL) {
        write_out("COPY " + table + " " + held.columns + " FROM STDIN;\n");
        write_held(held.rows);
        write_out("\\.\n");
    } else {
        write_out("INSERT INTO " + table + " VALUES\n");
        write_held(held.rows);
        write_out(";\n");
    }
    clear_held(held.rows);
    held.count = 0;
}

void add_sql_row(RecordWriter& writer, const std::string& table, const std::vector<Column>& columns,
                 const ExportRow& row)
{
    HeldRows& held = writer.sql_rows.tables[table];
    if (writer.dialect == SqlDialect::POSTGRESQL) {
        if (!fits_copy(writer, columns, row)) {
            // Rows held so far go out first, so that the table's rows keep their order around this
            // single INSERT.
            write_rows(writer, table, held);
            HeldText insert;
            append_sql_insert(insert, writer, table, columns, row);
            write_held(insert);
            return;
        }
        if (held.columns.empty())
            held.columns = sql_column_names(columns);
        append_copy_line(held.rows, writer, columns, row);
    } else {
        // The comma precedes every row but a statement's first, so write_rows can close after the
        // last with ";".
        if (held.count != 0)
            held.rows.memory += ",\n";
        append_sql_values(held.rows, writer, columns, row);
    }
    settle(held.rows);
    // Tested after the row is added: the 1000th row still joins its statement, and a long row may
    // carry it past the byte limit.
    if (++held.count >= ROWS_PER_STATEMENT || held_size(held.rows) >= BYTES_PER_STATEMENT)
        write_rows(writer, table, held);
}

void write_held_rows(RecordWriter& writer)
{
    for (auto& [table, held] : writer.sql_rows.tables)
        write_rows(writer, table, held);
}
