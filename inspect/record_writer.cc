// Writing shown records to standard output as a table for the terminal,
// as CSV (RFC 4180), as JSON Lines or as an SQL script, texts decoded to
// UTF-8.
#include "record_writer.h"

#include <cstdio>

#include "data_file.h"
#include "item_values.h"
#include "export_columns.h"
#include "text_escape.h"

std::optional<Format> format_named(std::string_view name)
{
    if (name == "table")
        return Format::TABLE;
    if (name == "csv")
        return Format::CSV;
    if (name == "json")
        return Format::JSON;
    if (name == "sql")
        return Format::SQL;
    return std::nullopt;
}

// A data file's text in UTF-8, decoded from its code page; with raw, its
// bytes as they stand.
static std::string decoded(const RecordWriter& writer, std::string_view text)
{
    if (writer.encoding == Encoding::RAW)
        return std::string(text);
    std::string out;
    for (unsigned char byte : text)
        append_utf8(out, character_of(writer.encoding, byte));
    return out;
}

static TextForm form_of(const RecordWriter& writer)
{
    return writer.encoding == Encoding::RAW ? TextForm::BYTES : TextForm::UTF8;
}

// A text as the writer's format carries it.
static std::string in_format(const RecordWriter& writer, std::string_view text, TextForm form)
{
    switch (writer.format) {
    case Format::TABLE: return terminal_text(text, form);
    case Format::CSV: return csv_cell(text);
    case Format::JSON: return json_string(text, form);
    case Format::SQL: return sql_literal(text, form, writer.dialect);
    }
    return std::string(text);
}

std::string shown_text(const RecordWriter& writer, std::string_view text)
{
    std::string shown = in_format(writer, decoded(writer, text), form_of(writer));
    return writer.format == Format::TABLE ? "\"" + shown + "\"" : shown;
}

std::optional<std::string> copied_text(const RecordWriter& writer, std::string_view text)
{
    return copy_value(decoded(writer, text), form_of(writer));
}

// Paths are UTF-8 already.
static std::string shown_path(const RecordWriter& writer, const std::string& path)
{
    return in_format(writer, path, TextForm::UTF8);
}

static void write_table(const RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    std::string out = shown_path(writer, path) + " record " + std::to_string(record.number) + ", byte offset "
        + std::to_string(record.offset) + ", mark " + mark_name(record.mark);
    if (!record.budget)
        out += std::string(": ")
               + (record.outcome == Outcome::LISTED ? "listed" : outcome_reason(record.outcome, false));
    out += "\n";
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        std::string number = std::to_string(i);
        out += std::string(6 - std::min<std::size_t>(number.size(), 4), ' ') + number + "  "
            + shown_text(writer, record.fields[i]) + "\n";
    }
    for (const ShownItem& item : record.items) {
        ItemValues values = values_of(field_of(record, item.first_field + ITEM_AMOUNT));
        std::string verdict = item.outcome == Outcome::COUNTED
            ? "counted, amount " + values.exact + ", added as " + values.added
            : std::string("not counted: ") + outcome_reason(item.outcome, true);
        out += "  item of fields " + std::to_string(item.first_field) + " to "
            + std::to_string(item.first_field + ITEM_LABEL) + ", label " + shown_text(writer, field_of(record, item.first_field + ITEM_LABEL)) + ": " + verdict + "\n";
    }
    write_out(out);
}

static void write_csv_header(RecordWriter& writer, bool budget)
{
    std::string header = csv_header(budget ? budget_record_columns() : portfolio_record_columns());
    if (budget)
        header += "," + csv_header(budget_item_columns());
    write_out(header + "\r\n");
    writer.header_written = true;
    writer.budget = budget;
}

// One row per budget item (one for a record without items), one per
// portfolio record.
static void write_csv(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    if (!writer.header_written || writer.budget != record.budget)
        write_csv_header(writer, record.budget);
    ExportRow row{.path = &path, .record = &record};
    if (!record.budget) {
        write_out(csv_cells(writer, portfolio_record_columns(), row) + "\r\n");
        return;
    }
    std::string start = csv_cells(writer, budget_record_columns(), row) + ",";
    if (record.items.empty())
        write_out(start + csv_blanks(budget_item_columns()) + "\r\n");
    for (const ShownItem& item : record.items) {
        row.item = &item;
        write_out(start + csv_cells(writer, budget_item_columns(), row) + "\r\n");
    }
}

static void write_json(const RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    ExportRow row{.path = &path, .record = &record};
    if (!record.budget) {
        write_out("{" + json_members(writer, portfolio_record_columns(), row) + "}\n");
        return;
    }
    std::string line = "{" + json_members(writer, budget_record_columns(), row) + ",\"items\":[";
    for (const ShownItem& item : record.items) {
        row.item = &item;
        line += (row.item == &record.items.front() ? "{" : ",{") + json_members(writer, budget_item_columns(), row)
                + "}";
    }
    write_out(line + "]}\n");
}

const char* text_type(const RecordWriter& writer)
{
    if (writer.encoding != Encoding::RAW)
        return "TEXT";
    return writer.dialect == SqlDialect::POSTGRESQL ? "BYTEA" : "BLOB";
}

void begin_script(const RecordWriter& writer)
{
    if (writer.format != Format::SQL)
        return;
    if (writer.dialect == SqlDialect::POSTGRESQL)
        write_out("\\set ON_ERROR_STOP on\n");
    write_out("BEGIN TRANSACTION;\n");
}

void end_script(RecordWriter& writer, const std::string& refused)
{
    if (writer.format != Format::SQL)
        return;
    write_held_rows(writer);
    // Control characters escaped: a line break would end the comment.
    if (!refused.empty())
        write_out("-- " + terminal_text(refused) + ": nothing of this script is kept\nROLLBACK;\n");
    else
        write_out("COMMIT;\n");
}

static void create_tables(RecordWriter& writer, bool budget)
{
    if (budget && !writer.budget_tables) {
        write_out(sql_create(writer, "budget_records", budget_record_columns()));
        write_out(sql_create(writer, "budget_items", budget_item_columns()));
        writer.budget_tables = true;
    }
    if (!budget && !writer.portfolio_table) {
        write_out(sql_create(writer, "portfolio_records", portfolio_record_columns()));
        writer.portfolio_table = true;
    }
}

static void write_sql(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    create_tables(writer, record.budget);
    ExportRow row{.path = &path, .record = &record};
    if (!record.budget) {
        add_sql_row(writer, "portfolio_records", portfolio_record_columns(), row);
        return;
    }
    add_sql_row(writer, "budget_records", budget_record_columns(), row);
    for (const ShownItem& item : record.items) {
        row.item = &item;
        add_sql_row(writer, "budget_items", budget_item_columns(), row);
    }
}

void write_record(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    switch (writer.format) {
    case Format::TABLE: write_table(writer, path, record); break;
    case Format::CSV: write_csv(writer, path, record); break;
    case Format::JSON: write_json(writer, path, record); break;
    case Format::SQL: write_sql(writer, path, record); break;
    }
}
