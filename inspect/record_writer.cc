// Writing shown records to standard output as a table for the terminal,
// as CSV (RFC 4180), as JSON Lines or as an SQL script, texts decoded to
// UTF-8.
#include "record_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data_file.h"
#include "item_values.h"
#include "portfolio_lister.h"
#include "text_escape.h"

// The columns of a record's fields: a budget record's before its items, a
// portfolio record's all.
static std::size_t field_columns(bool budget)
{
    return budget ? FIRST_ITEM_FIELD : FIELD_COUNT;
}

// The name of a field's column where the format gives it one.
static std::string column_name(bool budget, std::size_t field)
{
    return budget && field == TITLE_FIELD ? "title" : "field_" + std::to_string(field);
}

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
    case Format::SQL: return sql_literal(text, form);
    }
    return std::string(text);
}

std::string shown_text(const RecordWriter& writer, std::string_view text)
{
    std::string shown = in_format(writer, decoded(writer, text), form_of(writer));
    return writer.format == Format::TABLE ? "\"" + shown + "\"" : shown;
}

// Paths are UTF-8 already.
static std::string shown_path(const RecordWriter& writer, const std::string& path)
{
    return in_format(writer, path, TextForm::UTF8);
}

static std::string field_of(const ShownRecord& record, std::size_t number)
{
    return number < record.fields.size() ? record.fields[number] : std::string();
}

static const char* mark_name(int mark)
{
    return mark == MARK_ACTIVE ? "LF" : mark == MARK_EXCLUDED ? "0x01" : "none";
}

static const char* reason_of(Outcome outcome, bool budget)
{
    switch (outcome) {
    case Outcome::COUNTED: return "";
    case Outcome::EXCLUDED: return budget ? "excluded record" : "excluded by 0x01";
    case Outcome::NOT_LABEL: return "label begins with \"Not\"";
    case Outcome::HELD: return "field 13 begins with H or I";
    case Outcome::CUT_OFF: return "cut off by the end of the file";
    }
    return "";
}

static const char* truth(bool value)
{
    return value ? "true" : "false";
}

void write_out(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

static void write_table(const RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    std::string out = shown_path(writer, path) + " record " + std::to_string(record.number) + ", byte offset "
        + std::to_string(record.offset) + ", mark " + mark_name(record.mark);
    if (!record.budget)
        out += std::string(": ") + (record.outcome == Outcome::COUNTED ? "listed" : reason_of(record.outcome, false));
    out += "\n";
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        std::string number = std::to_string(i);
        out += std::string(6 - std::min<std::size_t>(number.size(), 4), ' ') + number + "  "
            + shown_text(writer, record.fields[i]) + "\n";
    }
    for (const ShownItem& item : record.items) {
        ItemValues values = values_of(field_of(record, item.first_field));
        std::string verdict = item.outcome == Outcome::COUNTED
            ? "counted, amount " + values.exact + ", added as " + values.added
            : std::string("not counted: ") + reason_of(item.outcome, true);
        out += "  item of fields " + std::to_string(item.first_field) + " to " + std::to_string(item.first_field + 3)
            + ", label " + shown_text(writer, field_of(record, item.first_field + 3)) + ": " + verdict + "\n";
    }
    write_out(out);
}

static void write_csv_header(RecordWriter& writer, bool budget)
{
    std::string header = "file,record,offset,mark";
    for (std::size_t i = 0; i < field_columns(budget); ++i)
        header += "," + column_name(budget, i);
    header += budget ? ",item_field,amount_text,amount,single,class,unread,label,counted,reason" : ",listed,reason";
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
    std::string start = shown_path(writer, path) + "," + std::to_string(record.number) + ","
        + std::to_string(record.offset) + "," + mark_name(record.mark);
    for (std::size_t i = 0; i < field_columns(record.budget); ++i)
        start += "," + shown_text(writer, field_of(record, i));
    if (!record.budget) {
        write_out(start + "," + truth(record.outcome == Outcome::COUNTED) + ","
                  + csv_cell(reason_of(record.outcome, false)) + "\r\n");
        return;
    }
    if (record.items.empty())
        write_out(start + ",,,,,,,,,\r\n");
    for (const ShownItem& item : record.items) {
        std::string amount_field = field_of(record, item.first_field);
        ItemValues values = values_of(amount_field);
        std::string row = start + "," + std::to_string(item.first_field) + "," + shown_text(writer, amount_field) + ","
            + values.exact + "," + values.added;
        for (std::size_t i = 1; i <= 3; ++i)
            row += "," + shown_text(writer, field_of(record, item.first_field + i));
        row += std::string(",") + truth(item.outcome == Outcome::COUNTED) + "," + csv_cell(reason_of(item.outcome, true));
        write_out(row + "\r\n");
    }
}

// A number beyond the range of a double, which JSON parsers refuse or turn
// into an infinity, is given as the text of its exact decimal instead.
static std::string json_number(const std::string& exact)
{
    return std::isfinite(std::strtod(exact.c_str(), nullptr)) ? exact : json_string(exact);
}

static std::string json_reason(Outcome outcome, bool budget)
{
    return outcome == Outcome::COUNTED ? "null" : json_string(reason_of(outcome, budget));
}

static std::string json_item(const RecordWriter& writer, const ShownRecord& record, const ShownItem& item)
{
    std::string amount_field = field_of(record, item.first_field);
    ItemValues values = values_of(amount_field);
    return "{\"field\":" + std::to_string(item.first_field) + ",\"amount_text\":" + shown_text(writer, amount_field)
        + ",\"amount\":" + json_number(values.exact) + ",\"single\":" + values.added
        + ",\"class\":" + shown_text(writer, field_of(record, item.first_field + 1))
        + ",\"label\":" + shown_text(writer, field_of(record, item.first_field + 3))
        + ",\"counted\":" + truth(item.outcome == Outcome::COUNTED) + ",\"reason\":" + json_reason(item.outcome, true)
        + "}";
}

static void write_json(const RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    std::string line = "{\"file\":" + shown_path(writer, path) + ",\"record\":" + std::to_string(record.number)
        + ",\"offset\":" + std::to_string(record.offset) + ",\"mark\":" + json_string(mark_name(record.mark))
        + ",\"fields\":[";
    for (std::size_t i = 0; i < record.fields.size(); ++i)
        line += (i ? "," : "") + shown_text(writer, record.fields[i]);
    line += "]";
    if (record.budget) {
        line += ",\"title\":" + shown_text(writer, field_of(record, TITLE_FIELD)) + ",\"items\":[";
        for (std::size_t i = 0; i < record.items.size(); ++i)
            line += (i ? "," : "") + json_item(writer, record, record.items[i]);
        line += "]";
    } else {
        line += std::string(",\"listed\":") + truth(record.outcome == Outcome::COUNTED)
            + ",\"reason\":" + json_reason(record.outcome, false);
    }
    write_out(line + "}\n");
}

const char* text_type(const RecordWriter& writer)
{
    return writer.encoding == Encoding::RAW ? "BLOB" : "TEXT";
}

void begin_script(const RecordWriter& writer)
{
    if (writer.format == Format::SQL)
        write_out("BEGIN TRANSACTION;\n");
}

void end_script(const RecordWriter& writer)
{
    if (writer.format == Format::SQL)
        write_out("COMMIT;\n");
}

// The columns of a record's fields before its items, or all of a
// portfolio record's.
static std::string field_column_types(const RecordWriter& writer, bool budget)
{
    std::string columns;
    for (std::size_t i = 0; i < field_columns(budget); ++i)
        columns += ", " + column_name(budget, i) + " " + text_type(writer);
    return columns;
}

static void create_tables(RecordWriter& writer, bool budget)
{
    const std::string record_columns = "file TEXT NOT NULL, record INTEGER NOT NULL, byte_offset INTEGER NOT NULL, "
                                       "mark TEXT NOT NULL";
    if (budget && !writer.budget_tables) {
        write_out("CREATE TABLE IF NOT EXISTS budget_records (" + record_columns + field_column_types(writer, true)
                  + ");\n");
        std::string type = text_type(writer);
        write_out("CREATE TABLE IF NOT EXISTS budget_items (file TEXT NOT NULL, record INTEGER NOT NULL, "
                  "field INTEGER NOT NULL, amount_text " + type + ", amount NUMERIC NOT NULL, single NUMERIC NOT NULL, "
                  "class " + type + ", unread " + type + ", label " + type + ", counted INTEGER NOT NULL, reason TEXT);\n");
        writer.budget_tables = true;
    }
    if (!budget && !writer.portfolio_table) {
        write_out("CREATE TABLE IF NOT EXISTS portfolio_records (" + record_columns + field_column_types(writer, false)
                  + ", listed INTEGER NOT NULL, reason TEXT);\n");
        writer.portfolio_table = true;
    }
}

static std::string sql_reason(Outcome outcome, bool budget)
{
    return outcome == Outcome::COUNTED ? "NULL" : sql_literal(reason_of(outcome, budget));
}

static void write_sql(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    create_tables(writer, record.budget);
    const std::string file = shown_path(writer, path);
    std::string row = file + ", " + std::to_string(record.number) + ", " + std::to_string(record.offset) + ", '"
        + mark_name(record.mark) + "'";
    for (std::size_t i = 0; i < field_columns(record.budget); ++i)
        row += ", " + shown_text(writer, field_of(record, i));
    if (!record.budget) {
        write_out("INSERT INTO portfolio_records VALUES (" + row + ", "
                  + (record.outcome == Outcome::COUNTED ? "1" : "0") + ", " + sql_reason(record.outcome, false)
                  + ");\n");
        return;
    }
    write_out("INSERT INTO budget_records VALUES (" + row + ");\n");
    for (const ShownItem& item : record.items) {
        std::string amount_field = field_of(record, item.first_field);
        ItemValues values = values_of(amount_field);
        std::string values_row = file + ", " + std::to_string(record.number) + ", " + std::to_string(item.first_field)
            + ", " + shown_text(writer, amount_field) + ", " + values.exact + ", " + values.added;
        for (std::size_t i = 1; i <= 3; ++i)
            values_row += ", " + shown_text(writer, field_of(record, item.first_field + i));
        write_out("INSERT INTO budget_items VALUES (" + values_row + ", "
                  + (item.outcome == Outcome::COUNTED ? "1" : "0") + ", " + sql_reason(item.outcome, true) + ");\n");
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
