// Writing shown records to standard output as a table for the terminal,
// as CSV (RFC 4180), as JSON Lines or as an SQL script, texts decoded to
// UTF-8.
#include "record_writer.h"

#include <cstdio>

#include "data_file.h"
#include "item_values.h"
#include "export_columns.h"
#include "text_escape.h"

// Turns the events of a record being read into text in one of four formats. record_sink binds a
// RecordWriter to the callbacks, which come as begun, the fields and items, then ended. For table,
// CSV and JSON the text gathers in held texts: pending is what goes out, later is what must follow
// it, and start is the part that CSV repeats for each item. end_pending writes a finished record,
// and drop_record clears an unfinished one. SQL rows bypass these texts and go to the statements
// of their tables, between begin_script and end_script.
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

static const std::vector<Column>& record_columns_of(const ShownRecord& record)
{
    return record.budget ? budget_record_columns() : portfolio_record_columns();
}

static ExportRow row_of(const std::string& path, const ShownRecord& record)
{
    // The row only points at the path and the record, so it must not outlive them.
    return ExportRow{.path = &path, .record = &record};
}

// What the record's text has so far goes to the end of `to`.
static void append_held(HeldText& to, const HeldText& from)
{
    // Copied piece by piece, so a long text is never joined into one string.
    for_each_piece(from, [&](std::string_view piece) { hold(to, piece); });
}

// A CSV's header is written with the first record of its kind, as part of
// its text.
static void begin_pending(RecordWriter& writer, const ShownRecord& record)
{
    // From here on pending may send text out before the record ends; drop_record looks at
    // passed_on to learn whether it did.
    writer.pending.passes_on = true;
    // A change of kind brings a new header: budget records followed by portfolio records give two,
    // and going back to budget records gives a third.
    if (writer.format != Format::CSV || (writer.header_written && writer.budget == record.budget))
        return;
    std::string header = csv_header(record_columns_of(record));
    // A budget row holds the record's columns and then an item's, the same order in which csv_item
    // joins them.
    if (record.budget)
        header += "," + csv_header(budget_item_columns());
    hold(writer.pending, header + "\r\n");
    writer.header_in_pending = true;
    writer.header_written = true;
    writer.budget = record.budget;
}

static void end_pending(RecordWriter& writer)
{
    write_held(writer.pending);
    // Cleared before drop_record, which would otherwise take a short record's header for one that
    // never went out, and the next record would write it again.
    writer.header_in_pending = false;
    drop_record(writer);
}

void drop_record(RecordWriter& writer)
{
    // If the header is thrown away with the record, the next record has to make it again. Once any
    // of pending has gone out, the header has gone with it and must not be repeated.
    if (writer.header_in_pending && writer.pending.passed_on == 0)
        writer.header_written = false;
    writer.header_in_pending = false;
    clear_held(writer.pending);
    clear_held(writer.later);
    clear_held(writer.start);
    writer.head_written = false;
    writer.items = 0;
}

// ---- A table for the terminal: a line for the record, one for each
// field, then one for each item.

static void table_head(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    std::string head = terminal_text(path) + " record " + std::to_string(record.number) + ", byte offset "
                       + std::to_string(record.offset) + ", mark " + mark_name(record.mark);
    // Only a portfolio record's line tells an outcome; for a budget record this line is made at
    // its beginning, before the outcome can be told.
    if (!record.budget)
        head += std::string(": ")
                + (record.outcome == Outcome::LISTED ? "listed" : outcome_reason(record.outcome, false));
    hold(writer.pending, head + "\n");
}

// A portfolio record's line tells what became of it: its fields wait.
static void table_field(RecordWriter& writer, const ShownRecord& record, std::size_t number, const HeldText& text)
{
    HeldText& out = record.budget ? writer.pending : writer.later;
    std::string shown = std::to_string(number);
    // Lines numbers up in six columns: 7 gets five spaces and 123 gets three. From four digits on
    // there are always two, so 12345 stands one column further out.
    out.memory += std::string(6 - std::min<std::size_t>(shown.size(), 4), ' ') + shown + "  ";
    append_file_text(out, writer, Cell{{}, false, &text}, TextStyle::TERMINAL);
    out.memory += '\n';
    // Text added straight to memory has to be followed by settle or hold on the same held text, as
    // is done throughout this code.
    settle(out);
}

static ItemValues values_of_item(const ShownRecord& record, const ShownItem& item)
{
    const HeldText* amount = field_text(record, item.first_field + ITEM_AMOUNT);
    // A record without this field gives null, and the values are then those of an empty text.
    return values_of(amount ? whole_text(*amount) : std::string());
}

static void table_item(RecordWriter& writer, const ShownRecord& record, const ShownItem& item)
{
    ItemValues values = values_of_item(record, item);
    std::string verdict = item.outcome == Outcome::COUNTED
        ? "counted, amount " + values.exact + ", added as " + values.added
        : std::string("not counted: ") + outcome_reason(item.outcome, true);
    // Items wait in later, because a budget record's field lines are still going to pending.
    HeldText& out = writer.later;
    out.memory += "  item of fields " + std::to_string(item.first_field) + " to "
                  + std::to_string(item.first_field + ITEM_LABEL) + ", label ";
    append_file_text(out, writer, Cell{{}, false, field_text(record, item.first_field + ITEM_LABEL)},
                     TextStyle::TERMINAL);
    out.memory += ": " + verdict + "\n";
    settle(out);
}

static void table_end(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    // A budget record got its line when it began. A portfolio record gets it here, where its
    // outcome is known, and before its waiting fields are added below it.
    if (!record.budget)
        table_head(writer, path, record);
    append_held(writer.pending, writer.later);
    end_pending(writer);
}

// ---- CSV: one row per budget item (one for a record without items), one
// per portfolio record.

// Made once a record: it ends with a comma, so it is never empty once made.
static void csv_start(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    if (held_size(writer.start) != 0)
        return;
    append_csv_cells(writer.start, writer, budget_record_columns(), row_of(path, record));
    // The comma that joins the record's cells to an item's is part of the start, so neither
    // csv_item nor csv_end adds one.
    writer.start.memory += ',';
    settle(writer.start);
}

static void csv_item(RecordWriter& writer, const std::string& path, const ShownRecord& record,
                     const ShownItem& item)
{
    // Does its work for the first item only: a record with three items gives three rows that
    // repeat the same start.
    csv_start(writer, path, record);
    ItemValues values = values_of_item(record, item);
    ExportRow row{.path = &path, .record = &record, .item = &item, .values = &values};
    append_held(writer.pending, writer.start);
    append_csv_cells(writer.pending, writer, budget_item_columns(), row);
    hold(writer.pending, "\r\n");
}

static void csv_end(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    if (!record.budget) {
        append_csv_cells(writer.pending, writer, portfolio_record_columns(), row_of(path, record));
        hold(writer.pending, "\r\n");
    } else if (writer.items == 0) {
        // Without items no row has been made yet. Blank cells stand in for the item's columns, so
        // the row has as many cells as the header.
        csv_start(writer, path, record);
        append_held(writer.pending, writer.start);
        hold(writer.pending, csv_blanks(budget_item_columns()) + "\r\n");
    }
    end_pending(writer);
}

// ---- JSON Lines: an object per record, its fields listed as they end,
// a budget record's items after them.

static void json_head(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    // Called for each field and again at the end, so that the head is written once, even for a
    // record that has no fields.
    if (writer.head_written)
        return;
    const std::vector<Column>& columns = record_columns_of(record);
    // The fields column splits the object in two: the columns before it are written here, those
    // after it by json_end. If it were column 5 of 9, counted from 0, this would write 0 to 4 and
    // json_end 6 to 8.
    std::size_t fields = fields_column(columns);
    writer.pending.memory += '{';
    append_json_members(writer.pending, writer, columns, row_of(path, record), 0, fields, false);
    // The comma relies on at least one column standing before the fields column. The array opened
    // here is closed by json_end.
    hold(writer.pending, ",\"" + columns[fields].names.json + "\":[");
    writer.head_written = true;
}

static void json_field(RecordWriter& writer, const std::string& path, const ShownRecord& record,
                       std::size_t number, const HeldText& text)
{
    json_head(writer, path, record);
    // Fields are numbered from 0, so only the first goes without a comma.
    if (number != 0)
        writer.pending.memory += ',';
    append_file_text(writer.pending, writer, Cell{{}, false, &text}, TextStyle::JSON);
    settle(writer.pending);
}

static void json_item(RecordWriter& writer, const std::string& path, const ShownRecord& record,
                      const ShownItem& item)
{
    ItemValues values = values_of_item(record, item);
    ExportRow row{.path = &path, .record = &record, .item = &item, .values = &values};
    // The sink raises writer.items after this call, so it is still 0 for the first item. The
    // objects gather in later because the array of fields in pending is still open.
    writer.later.memory += writer.items == 0 ? "{" : ",{";
    append_json_members(writer.later, writer, budget_item_columns(), row, 0, budget_item_columns().size(), false);
    hold(writer.later, "}");
}

static void json_end(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    json_head(writer, path, record);
    const std::vector<Column>& columns = record_columns_of(record);
    // Closes the array of fields that json_head opened.
    writer.pending.memory += ']';
    append_json_members(writer.pending, writer, columns, row_of(path, record), fields_column(columns) + 1,
                        columns.size(), true);
    if (record.budget) {
        // Written for a budget record without items too, which then has an empty array.
        hold(writer.pending, ",\"items\":[");
        append_held(writer.pending, writer.later);
        hold(writer.pending, "]");
    }
    hold(writer.pending, "}\n");
    end_pending(writer);
}

const char* text_type(const RecordWriter& writer)
{
    // Raw bytes need not be valid text in any encoding, so their columns take a binary type, which
    // PostgreSQL calls BYTEA.
    if (writer.encoding != Encoding::RAW)
        return "TEXT";
    return writer.dialect == SqlDialect::POSTGRESQL ? "BYTEA" : "BLOB";
}

void begin_script(const RecordWriter& writer)
{
    if (writer.format != Format::SQL)
        return;
    // A command of psql, not SQL, so it is written for that dialect alone. Without it psql would
    // go on with the rest of the script after an error.
    if (writer.dialect == SqlDialect::POSTGRESQL)
        write_out("\\set ON_ERROR_STOP on\n");
    // One transaction spans the whole script, which is what lets end_script undo all of it with a
    // ROLLBACK.
    write_out("BEGIN TRANSACTION;\n");
}

void end_script(RecordWriter& writer, const std::string& refused)
{
    if (writer.format != Format::SQL)
        return;
    // Rows still held must go out before the COMMIT, or they would fall outside the transaction.
    write_held_rows(writer);
    // Control characters escaped: a line break would end the comment.
    if (!refused.empty())
        write_out("-- " + terminal_text(refused) + ": nothing of this script is kept\nROLLBACK;\n");
    else
        write_out("COMMIT;\n");
}


// Tables are made when the first record of their kind arrives, and the flags keep them from being
// made twice. A script of portfolio records alone therefore has no budget tables.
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

// ---- SQL: the rows go to their tables' statements as they are made, a
// budget record's own row once its own fields have ended, before its items.

static void sql_record(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    create_tables(writer, record.budget);
    add_sql_row(writer, record.budget ? "budget_records" : "portfolio_records", record_columns_of(record),
                row_of(path, record));
}

// Creates no tables itself: it relies on sql_record having run for this record when its head
// ended.
static void sql_item(RecordWriter& writer, const std::string& path, const ShownRecord& record,
                     const ShownItem& item)
{
    ItemValues values = values_of_item(record, item);
    add_sql_row(writer, "budget_items", budget_item_columns(),
                ExportRow{.path = &path, .record = &record, .item = &item, .values = &values});
}

// The callbacks hold the writer and the path by reference, so both must outlive the sink; a
// temporary string must not be passed as the path.
RecordSink record_sink(RecordWriter& writer, const std::string& path)
{
    RecordSink sink;
    sink.begun = [&writer, &path](const ShownRecord& record) {
        // Clears what a record that never reached its end may have left behind.
        drop_record(writer);
        begin_pending(writer, record);
        if (writer.format == Format::TABLE && record.budget)
            table_head(writer, path, record);
    };
    sink.field_ended = [&writer, &path](const ShownRecord& record, std::size_t number, const HeldText& text) {
        // CSV and SQL do nothing here: they take their cells from the whole record, by column.
        if (writer.format == Format::TABLE)
            table_field(writer, record, number, text);
        else if (writer.format == Format::JSON)
            json_field(writer, path, record, number, text);
    };
    sink.head_ended = [&writer, &path](const ShownRecord& record) {
        if (writer.format == Format::SQL && record.budget)
            sql_record(writer, path, record);
    };
    sink.item_ended = [&writer, &path](const ShownRecord& record, const ShownItem& item) {
        switch (writer.format) {
        case Format::TABLE: table_item(writer, record, item); break;
        case Format::CSV: csv_item(writer, path, record, item); break;
        case Format::JSON: json_item(writer, path, record, item); break;
        case Format::SQL: sql_item(writer, path, record, item); break;
        }
        // Raised after the item is written: json_item needs 0 for the first one, and csv_end needs
        // to know whether there were any.
        ++writer.items;
    };
    sink.ended = [&writer, &path](const ShownRecord& record) {
        switch (writer.format) {
        case Format::TABLE: table_end(writer, path, record); break;
        case Format::CSV: csv_end(writer, path, record); break;
        case Format::JSON: json_end(writer, path, record); break;
        case Format::SQL:
            // A budget record's row was added when its head ended, so adding it here would double
            // it. Nothing is held in pending for SQL, so end_pending is not called.
            if (!record.budget)
                sql_record(writer, path, record);
            break;
        }
    };
    return sink;
}
