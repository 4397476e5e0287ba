// The columns of every export, and how each format writes them.
#include "export_columns.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "code_page.h"
#include "data_file.h"
#include "item_values.h"
#include "text_escape.h"

const char* mark_name(int mark)
{
    return mark == MARK_ACTIVE ? "LF" : mark == MARK_EXCLUDED ? "0x01" : "none";
}

// The budget flag changes the wording of EXCLUDED alone: item_reason passes true and record_reason
// false, so an excluded item reads "excluded record" where an excluded portfolio record reads
// "excluded by 0x01".
const char* outcome_reason(Outcome outcome, bool budget)
{
    switch (outcome) {
    case Outcome::COUNTED:
    case Outcome::LISTED: return "";
    case Outcome::EXCLUDED: return budget ? "excluded record" : "excluded by 0x01";
    case Outcome::NOT_LABEL: return "label begins with \"Not\"";
    case Outcome::HELD: return "field 13 begins with H or I";
    case Outcome::CUT_OFF: return "cut off by the end of the file";
    }
    return "";
}

// The offset counts from the item's first field, so an item starting at field 20 with offset 2
// shows field 22. The cell only points at the text that the record holds, so the record must
// outlive the cell.
static Cell item_field(const ExportRow& row, long long offset)
{
    return {{}, false, field_text(*row.record, row.item->first_field + static_cast<std::size_t>(offset))};
}

// What counts gets an empty text with `none` set. JSON, SQL and COPY look at `none` and write a
// null; CSV looks at the text alone and so leaves the cell empty.
static Cell reason(Outcome outcome, bool budget)
{
    return gives_something(outcome) ? Cell{"", true} : Cell{outcome_reason(outcome, budget)};
}

// These functions follow the row's pointers without a test, and the pointers start out null.
// Whoever fills a row must set the ones its list reads: path and record for record columns, also
// item and values for item columns, and prefix, flag, label, class_text, title and total for the
// report.
static Cell file_of(const ExportRow& row) { return {path_text(*row.path)}; }
static Cell record_of(const ExportRow& row) { return {std::to_string(row.record->number)}; }
static Cell offset_of(const ExportRow& row) { return {std::to_string(row.record->offset)}; }
static Cell mark_of(const ExportRow& row) { return {mark_name(row.record->mark)}; }
// The words are spelled as JSON's own literals, since append_json writes them without quotes. SQL
// and COPY compare with exactly "true" to choose 1 or 0, so another spelling would turn every
// value into 0.
static Cell listed_of(const ExportRow& row) { return {row.record->outcome == Outcome::LISTED ? "true" : "false"}; }
static Cell record_reason(const ExportRow& row) { return reason(row.record->outcome, false); }

static Cell item_field_of(const ExportRow& row) { return {std::to_string(row.item->first_field)}; }
static Cell amount_text_of(const ExportRow& row) { return item_field(row, ITEM_AMOUNT); }
static Cell amount_of(const ExportRow& row) { return {row.values->exact}; }
static Cell single_of(const ExportRow& row) { return {row.values->added}; }
static Cell class_of(const ExportRow& row) { return item_field(row, ITEM_CLASS); }
static Cell unread_of(const ExportRow& row) { return item_field(row, ITEM_UNREAD); }
static Cell label_of(const ExportRow& row) { return item_field(row, ITEM_LABEL); }
static Cell counted_of(const ExportRow& row) { return {row.item->outcome == Outcome::COUNTED ? "true" : "false"}; }
static Cell item_reason(const ExportRow& row) { return reason(row.item->outcome, true); }

static Cell prefix_of(const ExportRow& row) { return {path_text(*row.prefix)}; }
static Cell flag_of(const ExportRow& row) { return {*row.flag}; }
static Cell line_of(const ExportRow& row) { return {std::to_string(row.line)}; }
static Cell line_label(const ExportRow& row) { return {*row.label}; }
static Cell line_class(const ExportRow& row) { return {*row.class_text}; }
static Cell line_title(const ExportRow& row) { return {*row.title}; }
// A total of asterisks stands for no number.
static Cell total_of(const ExportRow& row) { return {*row.total, row.total->starts_with('*')}; }
// Unlike total_of this never gives none, so a total of asterisks, null as a number, can still be
// read as text.
static Cell total_text_of(const ExportRow& row) { return {*row.total}; }

// A column of the same name in every format.
static ColumnNames named(const char* name)
{
    return {name, name, name};
}

// What every record begins with, then its fields: a JSON list of them all,
// and a column for each field before a budget record's items (the title
// under its own name) or for each of a portfolio record's.
static std::vector<Column> record_columns(bool budget)
{
    // The order of this list is the order of the cells in a CSV row and of the values in an SQL
    // row. The FIELDS entry has a JSON name only, no value function and no field index, so it must
    // be written by append_json_fields.
    std::vector<Column> columns = {
        {named("file"), ColumnKind::NAME, file_of, Column::NOT_A_FIELD, true},
        {named("record"), ColumnKind::INTEGER, record_of, Column::NOT_A_FIELD, true},
        {{"offset", "offset", "byte_offset"}, ColumnKind::INTEGER, offset_of},
        {named("mark"), ColumnKind::NAME, mark_of},
        {{"", "fields", ""}, ColumnKind::FIELDS},
    };
    std::size_t fields = budget ? FIRST_ITEM_FIELD : PORTFOLIO_FIELDS;
    for (std::size_t i = 0; i < fields; ++i) {
        // Index 4, where it is not the title, gives "field_4" in CSV and SQL and an empty JSON
        // name, as the JSON list of fields already shows it. The title keeps its name in JSON too,
        // and so stands there twice.
        bool title = budget && i == TITLE_FIELD;
        std::string name = title ? "title" : "field_" + std::to_string(i);
        // The value function is null here: cell_of goes by the field index instead.
        columns.push_back({{name, title ? name : "", name}, ColumnKind::FILE_TEXT, nullptr, i});
    }
    return columns;
}

const std::vector<Column>& budget_record_columns()
{
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<Column> columns = record_columns(true);
    return columns;
}

const std::vector<Column>& budget_item_columns()
{
    // File and record have an SQL name only, because CSV and JSON show an item together with its
    // record. The SQL table of items stands alone and needs them for its key, which becomes (file,
    // record, field).
    static const std::vector<Column> columns = {
        {{"", "", "file"}, ColumnKind::NAME, file_of, Column::NOT_A_FIELD, true},
        {{"", "", "record"}, ColumnKind::INTEGER, record_of, Column::NOT_A_FIELD, true},
        {{"item_field", "field", "field"}, ColumnKind::INTEGER, item_field_of, Column::NOT_A_FIELD, true},
        {named("amount_text"), ColumnKind::FILE_TEXT, amount_text_of},
        {named("amount"), ColumnKind::DECIMAL, amount_of},
        {named("single"), ColumnKind::SINGLE, single_of},
        {named("class"), ColumnKind::FILE_TEXT, class_of},
        {named("unread"), ColumnKind::FILE_TEXT, unread_of},
        {named("label"), ColumnKind::FILE_TEXT, label_of},
        {named("counted"), ColumnKind::TRUTH, counted_of},
        {named("reason"), ColumnKind::REASON, item_reason},
    };
    return columns;
}

const std::vector<Column>& portfolio_record_columns()
{
    // The two verdict columns come after the fields. They are added here and not in
    // record_columns, since for a budget the verdict belongs to each item.
    static const std::vector<Column> columns = [] {
        std::vector<Column> all = record_columns(false);
        all.push_back({named("listed"), ColumnKind::TRUTH, listed_of});
        all.push_back({named("reason"), ColumnKind::REASON, record_reason});
        return all;
    }();
    return columns;
}

// CSV gives the total as the report writes it, under the name "total". The
// SQL table tells the run (prefix and flag) each line comes from.
const std::vector<Column>& report_columns()
{
    static const std::vector<Column> columns = {
        {{"", "", "prefix"}, ColumnKind::NAME, prefix_of, Column::NOT_A_FIELD, true},
        {{"", "", "flag"}, ColumnKind::NAME, flag_of, Column::NOT_A_FIELD, true},
        {named("line"), ColumnKind::INTEGER, line_of, Column::NOT_A_FIELD, true},
        {named("label"), ColumnKind::FILE_TEXT, line_label},
        {named("class"), ColumnKind::FILE_TEXT, line_class},
        {named("title"), ColumnKind::FILE_TEXT, line_title},
        {{"", "total", "total"}, ColumnKind::TOTAL, total_of},
        {{"total", "total_text", "total_text"}, ColumnKind::NAME, total_text_of},
    };
    return columns;
}

// Field columns must be told apart before the call, as their value function is null. The FIELDS
// column has neither a function nor a field and must not come here: append_json turns it aside
// first, and the CSV and SQL loops skip it for its empty name.
static Cell cell_of(const Column& column, const ExportRow& row)
{
    if (column.field == Column::NOT_A_FIELD)
        return column.value(row);
    // A record that lacks the field gives a null pointer and an empty text, which append_file_text
    // then writes as an empty text, not as a null.
    return {{}, false, field_text(*row.record, column.field)};
}

// Appended to what `out` holds in memory; its callers settle it.
static void append(HeldText& out, std::string_view text)
{
    out.memory += text;
}

// A number beyond the range of a double, which JSON parsers refuse or turn
// into an infinity, is given as the text of its exact decimal instead. An
// exact decimal has a power of ten only where plain digits would be more
// than 100 (exact_amount), and without one it is far within the range.
static void append_json_decimal(HeldText& out, const std::string& exact)
{
    // Only a text with an E is converted. "1E+200" is finite and stays a bare number; "1E+400"
    // becomes infinity in strtod and is written as a string. "1E-400" underflows to a finite value
    // and also stays a number.
    bool finite = exact.find('E') == std::string::npos || std::isfinite(std::strtod(exact.c_str(), nullptr));
    append(out, finite ? exact : json_string(exact));
}

// The list is as long as the record itself: three fields give three strings, and none give []. The
// field_N columns, by contrast, are the same for every record.
static void append_json_fields(HeldText& out, const RecordWriter& writer, const ShownRecord& record)
{
    out.memory += '[';
    for (std::size_t i = 0; i < record.fields; ++i) {
        if (i)
            out.memory += ',';
        append_file_text(out, writer, Cell{{}, false, field_text(record, i)}, TextStyle::JSON);
    }
    out.memory += ']';
}

static void append_json(HeldText& out, const RecordWriter& writer, const Column& column, const ExportRow& row)
{
    if (column.kind == ColumnKind::FIELDS)
        return append_json_fields(out, writer, *row.record);
    Cell cell = cell_of(column, row);
    // Integers and truth values take the default branch, as their text is valid JSON already. A
    // total is written without quotes too, so the test of `none` is what keeps asterisks out of a
    // number's place.
    switch (column.kind) {
    case ColumnKind::NAME: return append(out, json_string(cell.text));
    case ColumnKind::FILE_TEXT: return append_file_text(out, writer, cell, style_of(writer.format));
    case ColumnKind::DECIMAL: return append_json_decimal(out, cell.text);
    case ColumnKind::REASON: return append(out, cell.none ? "null" : json_string(cell.text));
    case ColumnKind::TOTAL: return append(out, cell.none ? "null" : cell.text);
    default: return append(out, cell.text);
    }
}

static void append_csv(HeldText& out, const RecordWriter& writer, const Column& column, const ExportRow& row)
{
    Cell cell = cell_of(column, row);
    switch (column.kind) {
    case ColumnKind::NAME:
    case ColumnKind::REASON: return append(out, csv_cell(cell.text));
    case ColumnKind::FILE_TEXT: return append_file_text(out, writer, cell, style_of(writer.format));
    default: return append(out, cell.text);
    }
}

// Names and reasons are passed as UTF-8 whatever the writer's encoding is, because that encoding
// describes the data files' texts only.
static void append_sql(HeldText& out, const RecordWriter& writer, const Column& column, const ExportRow& row)
{
    Cell cell = cell_of(column, row);
    switch (column.kind) {
    case ColumnKind::NAME: return append(out, sql_literal(cell.text, TextForm::UTF8, writer.dialect));
    case ColumnKind::FILE_TEXT: return append_file_text(out, writer, cell, style_of(writer.format));
    case ColumnKind::TRUTH: return append(out, cell.text == "true" ? "1" : "0");
    case ColumnKind::REASON:
        return append(out, cell.none ? "NULL" : sql_literal(cell.text, TextForm::UTF8, writer.dialect));
    case ColumnKind::TOTAL: return append(out, cell.none ? "NULL" : cell.text);
    default: return append(out, cell.text);
    }
}

static std::string sql_type(const RecordWriter& writer, ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::NAME: return "TEXT NOT NULL";
    // PostgreSQL's INTEGER has 32 bits, too few for an offset.
    case ColumnKind::INTEGER: return writer.dialect == SqlDialect::POSTGRESQL ? "BIGINT NOT NULL" : "INTEGER NOT NULL";
    case ColumnKind::TRUTH: return "INTEGER NOT NULL";
    case ColumnKind::FILE_TEXT: return text_type(writer);
    case ColumnKind::DECIMAL:
    case ColumnKind::SINGLE: return "NUMERIC NOT NULL";
    case ColumnKind::REASON: return "TEXT";
    case ColumnKind::TOTAL: return "NUMERIC";
    // A FIELDS column has no SQL name, so sql_create skips it before asking for a type. Giving it
    // a name would also require a type here.
    case ColumnKind::FIELDS: break;
    }
    return "";
}

// The names are joined as they stand, without quoting, so a CSV name must contain no comma or
// quote. csv_blanks also relies on this when it counts the commas.
std::string csv_header(const std::vector<Column>& columns)
{
    std::string header;
    for (const Column& column : columns)
        if (!column.names.csv.empty())
            header += (header.empty() ? "" : ",") + column.names.csv;
    return header;
}

void append_csv_cells(HeldText& out, const RecordWriter& writer, const std::vector<Column>& columns,
                      const ExportRow& row)
{
    // `first` turns false once a cell is written, not once a column is passed, so columns without
    // a CSV name leave no stray comma, even at the start of the list. No line end is written.
    bool first = true;
    for (const Column& column : columns) {
        if (column.names.csv.empty())
            continue;
        if (!first)
            out.memory += ',';
        append_csv(out, writer, column, row);
        // Settling after every cell, not once per row, keeps a wide row from gathering whole in
        // memory.
        settle(out);
        first = false;
    }
}

// One comma fewer than there are named columns: the nine CSV columns of a budget item give eight
// commas. The comma that joins them to the record's cells is not among them.
std::string csv_blanks(const std::vector<Column>& columns)
{
    std::string header = csv_header(columns);
    return std::string(static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')), ',');
}

// In both record lists this is 4, after file, record, offset and mark. The item list has no such
// column and gives its size, 11.
std::size_t fields_column(const std::vector<Column>& columns)
{
    auto fields = std::find_if(columns.begin(), columns.end(),
                               [](const Column& column) { return column.kind == ColumnKind::FIELDS; });
    return static_cast<std::size_t>(fields - columns.begin());
}

// With a record list, the range 0 to 4 writes file, record, offset and mark, and a second call
// from 4 with `leading` true goes on after them. `leading` also turns true after the first member
// written, so skipped columns add no comma.
void append_json_members(HeldText& out, const RecordWriter& writer, const std::vector<Column>& columns,
                         const ExportRow& row, std::size_t first, std::size_t end, bool leading)
{
    for (std::size_t i = first; i < end; ++i) {
        const Column& column = columns[i];
        if (column.names.json.empty())
            continue;
        append(out, leading ? ",\"" : "\"");
        append(out, column.names.json);
        append(out, "\":");
        append_json(out, writer, column, row);
        settle(out);
        leading = true;
    }
}

// PostgreSQL turns bytes put into a text column into the text of their
// hex digits, without a word: a script whose texts are of the other kind
// than the table an earlier script made stops there, storing nothing.
static std::string table_type_guard(const RecordWriter& writer, const std::string& table,
                                    const std::vector<Column>& columns)
{
    // Looking at the first text column is enough, since sql_type gives every FILE_TEXT column of a
    // table the same type.
    auto text = std::find_if(columns.begin(), columns.end(),
                             [](const Column& column) { return column.kind == ColumnKind::FILE_TEXT; });
    if (writer.dialect != SqlDialect::POSTGRESQL || text == columns.end())
        return {};
    std::string type = text_type(writer);
    // information_schema spells type names in lower case, and the comparison in the script is
    // exact, so without this even a matching table would be refused.
    for (char& c : type)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // This must follow the CREATE TABLE, which leaves an existing table as it is; a table just
    // made passes the test. The table name goes into quoted SQL text unescaped, so it must be a
    // plain lower-case name, as PostgreSQL folds unquoted names to lower case.
    return "DO $$ BEGIN IF (SELECT data_type FROM information_schema.columns WHERE table_schema = current_schema() "
           "AND table_name = '" + table + "' AND column_name = '" + text->names.sql + "') <> '" + type
           + "' THEN RAISE EXCEPTION 'the table " + table + " holds the texts of the files as another type than "
           + type + ": load this script into another database, or export with the encoding that made the table'; "
             "END IF; END $$;\n";
}

std::string sql_create(const RecordWriter& writer, const std::string& table, const std::vector<Column>& columns)
{
    std::string create, key;
    for (const Column& column : columns) {
        if (column.names.sql.empty())
            continue;
        create += (create.empty() ? "" : ", ") + column.names.sql + " " + sql_type(writer, column.kind);
        if (column.key)
            key += (key.empty() ? "" : ", ") + column.names.sql;
    }
    // The PRIMARY KEY clause is written in any case, so each list needs at least one key column
    // with an SQL name.
    return "CREATE TABLE IF NOT EXISTS " + table + " (" + create + ", PRIMARY KEY (" + key + "));\n"
           + table_type_guard(writer, table, columns);
}

void append_sql_values(HeldText& out, const RecordWriter& writer, const std::vector<Column>& columns,
                       const ExportRow& row)
{
    bool first = true;
    out.memory += '(';
    for (const Column& column : columns) {
        if (column.names.sql.empty())
            continue;
        if (!first)
            append(out, ", ");
        append_sql(out, writer, column, row);
        settle(out);
        first = false;
    }
    out.memory += ')';
}

void append_sql_insert(HeldText& out, const RecordWriter& writer, const std::string& table,
                       const std::vector<Column>& columns, const ExportRow& row)
{
    // No column names are given, so values are matched by position. They fit because sql_create
    // and append_sql_values walk the same list and skip the same columns. A changed list no longer
    // fits a table that an earlier script made.
    append(out, "INSERT INTO " + table + " VALUES ");
    append_sql_values(out, writer, columns, row);
    append(out, ";\n");
}

// Names and reasons are ark_inspect's own texts: a zero byte stands in none.
// A data file's zero byte is a zero byte in every code page, and no other
// byte is, so the text is looked at as it stands.
bool fits_copy(const RecordWriter& writer, const std::vector<Column>& columns, const ExportRow& row)
{
    // Raw texts are written in the form for bytes, not as characters, so a zero byte is no
    // obstacle to them.
    if (writer.encoding == Encoding::RAW)
        return true;
    for (const Column& column : columns) {
        if (column.kind != ColumnKind::FILE_TEXT || column.names.sql.empty())
            continue;
        Cell cell = cell_of(column, row);
        // A field is searched in pieces, so a long one in a scratch file need not be read into
        // memory whole.
        bool zero = cell.field ? holds_zero_byte([&](const std::function<void(std::string_view)>& take) {
            for_each_piece(*cell.field, take);
        })
                               : cell.text.find('\0') != std::string::npos;
        if (zero)
            return false;
    }
    return true;
}

static void append_copy(HeldText& out, const RecordWriter& writer, const Column& column, const ExportRow& row)
{
    Cell cell = cell_of(column, row);
    switch (column.kind) {
    // Following copy_value's result relies on it having a value, which holds for names and reasons
    // because they contain no zero byte. File texts do not go this way.
    case ColumnKind::NAME: return append(out, *copy_value(cell.text));
    // The style is fixed here, because style_of would give the SQL style for this writer, and a
    // COPY line does not take SQL literals.
    case ColumnKind::FILE_TEXT: return append_file_text(out, writer, cell, TextStyle::COPY);
    case ColumnKind::TRUTH: return append(out, cell.text == "true" ? "1" : "0");
    case ColumnKind::REASON: return append(out, cell.none ? COPY_NULL : *copy_value(cell.text));
    case ColumnKind::TOTAL: return append(out, cell.none ? COPY_NULL : cell.text);
    default: return append(out, cell.text);
    }
}

// Call fits_copy for the row first: the line is appended and settled value by value, so it cannot
// be dropped half way.
void append_copy_line(HeldText& out, const RecordWriter& writer, const std::vector<Column>& columns,
                      const ExportRow& row)
{
    bool first = true;
    for (const Column& column : columns) {
        if (column.names.sql.empty())
            continue;
        if (!first)
            out.memory += '\t';
        append_copy(out, writer, column, row);
        settle(out);
        first = false;
    }
    out.memory += '\n';
}

// Leaves out the same columns as append_copy_line and keeps their order, which is what matches
// each value to its column. For the report it gives "(prefix, flag, line, label, class, title,
// total, total_text)".
std::string sql_column_names(const std::vector<Column>& columns)
{
    std::string names;
    for (const Column& column : columns)
        if (!column.names.sql.empty())
            names += (names.empty() ? "" : ", ") + column.names.sql;
    return "(" + names + ")";
}

TextPieces file_text_pieces(const RecordWriter& writer, const Cell& cell)
{
    // The writer and the cell are captured by reference, so both must live as long as the returned
    // function is used.
    return [&writer, &cell](const std::function<void(std::string_view)>& take) {
        // One buffer serves all pieces, so a piece is valid only until `take` returns. Decoding
        // piece by piece is sound because every code page has one byte per character, and no cut
        // can split one.
        std::string decoded;
        auto pass_on = [&](std::string_view raw) { take(decoded_text(writer.encoding, raw, decoded)); };
        if (cell.field)
            for_each_piece(*cell.field, pass_on);
        else if (!cell.text.empty())
            pass_on(cell.text);
    };
}

TextStyle style_of(Format format)
{
    switch (format) {
    case Format::TABLE: return TextStyle::TERMINAL;
    case Format::CSV: return TextStyle::CSV;
    case Format::JSON: return TextStyle::JSON;
    case Format::SQL: return TextStyle::SQL;
    }
    return TextStyle::TERMINAL;
}

// A text in memory is decoded and written at once; one in a scratch file
// piece by piece.
void append_file_text(HeldText& out, const RecordWriter& writer, const Cell& cell, TextStyle style)
{
    // Only the terminal style gets its quotes here. The other styles take what quoting they need
    // from append_text, and adding quotes for them here would double it.
    bool quoted = style == TextStyle::TERMINAL;
    if (quoted)
        out.memory += '"';
    TextForm form = writer.encoding == Encoding::RAW ? TextForm::BYTES : TextForm::UTF8;
    // The null test comes first, as a cell without a field carries its text itself. `decoded` is
    // declared before the view, which may point into it.
    if (!cell.field || in_memory(*cell.field)) {
        std::string decoded;
        std::string_view text = decoded_text(writer.encoding, cell.field ? cell.field->memory : cell.text, decoded);
        append_text(out.memory, text, style, form, writer.dialect);
    } else {
        // The callback settles `out` while the text is being written, so a long text does not pile
        // up in memory before the last settle below.
        append_text(out.memory, file_text_pieces(writer, cell), style, form, writer.dialect, [&] { settle(out); });
    }
    if (quoted)
        out.memory += '"';
    settle(out);
}
