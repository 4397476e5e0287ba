// The rows of an SQL script gathered into statements that load in bulk.
#include "sql_rows.h"

#include "export_columns.h"
#include "standard_output.h"

static void write_rows(const RecordWriter& writer, const std::string& table, HeldRows& held)
{
    if (held.count == 0)
        return;
    if (writer.dialect == SqlDialect::POSTGRESQL)
        write_out("COPY " + table + " " + held.columns + " FROM STDIN;\n" + held.rows + "\\.\n");
    else
        write_out("INSERT INTO " + table + " VALUES\n" + held.rows + ";\n");
    held.rows.clear();
    held.count = 0;
}

void add_sql_row(RecordWriter& writer, const std::string& table, const std::vector<Column>& columns,
                 const ExportRow& row)
{
    HeldRows& held = writer.sql_rows.tables[table];
    if (writer.dialect == SqlDialect::POSTGRESQL) {
        std::optional<std::string> line = copy_line(writer, columns, row);
        if (!line) {
            write_rows(writer, table, held);
            write_out(sql_insert(writer, table, columns, row));
            return;
        }
        if (held.columns.empty())
            held.columns = sql_column_names(columns);
        held.rows += *line;
    } else {
        held.rows += (held.count == 0 ? "" : ",\n") + sql_values(writer, columns, row);
    }
    if (++held.count >= ROWS_PER_STATEMENT || held.rows.size() >= BYTES_PER_STATEMENT)
        write_rows(writer, table, held);
}

void write_held_rows(RecordWriter& writer)
{
    for (auto& [table, held] : writer.sql_rows.tables)
        write_rows(writer, table, held);
}
