// Writing shown records to standard output as a table for the terminal,
// as CSV (RFC 4180) or as JSON Lines, texts decoded to UTF-8.
#include "record_writer.h"

#include <charconv>
#include <cstdio>

#include "data_file.h"
#include "inspection.h"
#include "portfolio_lister.h"

// The columns of a record's fields: a budget record's before its items, a
// portfolio record's all.
static std::size_t field_columns(bool budget)
{
    return budget ? FIRST_ITEM_FIELD : FIELD_COUNT;
}

std::optional<Format> format_named(std::string_view name)
{
    if (name == "table")
        return Format::TABLE;
    if (name == "csv")
        return Format::CSV;
    if (name == "json")
        return Format::JSON;
    return std::nullopt;
}

static void append_hex_escape(std::string& out, const char* prefix, unsigned char byte)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "%s%02X", prefix, byte);
    out += escape;
}

// The text in UTF-8 for the format: CSV carries every character (and with
// raw, every byte) as it is; the table and JSON escape control bytes, and
// with raw, the bytes above ASCII. A text that is UTF-8 already, a path,
// passes its bytes above ASCII through.
static std::string decoded(const RecordWriter& writer, std::string_view text, bool utf8 = false)
{
    std::string out;
    for (unsigned char byte : text) {
        bool control = byte < 0x20 || byte == 0x7F;
        bool raw_high = byte >= 0x80 && writer.encoding == Encoding::RAW && !utf8;
        if (byte >= 0x80 && utf8) {
            out += static_cast<char>(byte);
        } else if (writer.format == Format::CSV && raw_high) {
            out += static_cast<char>(byte);
        } else if (writer.format == Format::JSON && (control || raw_high || byte == '"' || byte == '\\')) {
            if (byte == '"' || byte == '\\') {
                out += '\\';
                out += static_cast<char>(byte);
            } else {
                append_hex_escape(out, "\\u00", byte);
            }
        } else if (writer.format == Format::TABLE && (control || raw_high)) {
            append_hex_escape(out, "\\x", byte);
        } else {
            append_utf8(out, character_of(writer.encoding, byte));
        }
    }
    return out;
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

// The amount as read, in the fewest digits that give it back exactly.
static std::string amount_text(float amount)
{
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, amount).ptr;
    return std::string(digits, end);
}

static void write_table(const RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    std::printf("%s record %llu, byte offset %llu, mark %s", path.c_str(),
                static_cast<unsigned long long>(record.number), static_cast<unsigned long long>(record.offset),
                mark_name(record.mark));
    if (!record.budget)
        std::printf(": %s", record.outcome == Outcome::COUNTED ? "listed" : reason_of(record.outcome, false));
    std::printf("\n");
    for (std::size_t i = 0; i < record.fields.size(); ++i)
        std::printf("  %4zu  \"%s\"\n", i, decoded(writer, record.fields[i]).c_str());
    for (const ShownItem& item : record.items) {
        std::string verdict = item.outcome == Outcome::COUNTED ? "counted, amount " + amount_text(item.amount)
                                                               : std::string("not counted: ") + reason_of(item.outcome, true);
        std::printf("  item of fields %zu to %zu, label \"%s\": %s\n", item.first_field, item.first_field + 3,
                    decoded(writer, field_of(record, item.first_field + 3)).c_str(), verdict.c_str());
    }
}

static std::string csv_cell(const RecordWriter& writer, std::string_view text, bool utf8 = false)
{
    std::string cell = decoded(writer, text, utf8);
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string quoted_cell = "\"";
    for (char c : cell)
        quoted_cell += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted_cell + '"';
}

static void write_csv_header(RecordWriter& writer, bool budget)
{
    std::string header = "file,record,offset,mark";
    for (std::size_t i = 0; i < field_columns(budget); ++i)
        header += ",field_" + std::to_string(i);
    header += budget ? ",item_field,amount_text,amount,class,unread,label,counted,reason" : ",listed,reason";
    std::printf("%s\r\n", header.c_str());
    writer.header_written = true;
    writer.budget = budget;
}

// One row per budget item (one for a record without items), one per
// portfolio record.
static void write_csv(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    if (!writer.header_written || writer.budget != record.budget)
        write_csv_header(writer, record.budget);
    std::string start = csv_cell(writer, path, true) + "," + std::to_string(record.number) + ","
                        + std::to_string(record.offset) + "," + mark_name(record.mark);
    for (std::size_t i = 0; i < field_columns(record.budget); ++i)
        start += "," + csv_cell(writer, field_of(record, i));
    if (!record.budget) {
        std::printf("%s,%s,%s\r\n", start.c_str(), record.outcome == Outcome::COUNTED ? "yes" : "no",
                    csv_cell(writer, reason_of(record.outcome, false)).c_str());
        return;
    }
    if (record.items.empty())
        std::printf("%s,,,,,,,,\r\n", start.c_str());
    for (const ShownItem& item : record.items) {
        bool counted = item.outcome == Outcome::COUNTED;
        std::string row = start + "," + std::to_string(item.first_field);
        row += "," + csv_cell(writer, field_of(record, item.first_field));
        row += "," + (counted ? amount_text(item.amount) : std::string());
        for (std::size_t i = 1; i <= 3; ++i)
            row += "," + csv_cell(writer, field_of(record, item.first_field + i));
        row += std::string(",") + (counted ? "yes" : "no") + "," + csv_cell(writer, reason_of(item.outcome, true));
        std::printf("%s\r\n", row.c_str());
    }
}

static std::string json_text(const RecordWriter& writer, std::string_view text, bool utf8 = false)
{
    return "\"" + decoded(writer, text, utf8) + "\"";
}

static std::string json_reason(Outcome outcome, bool budget)
{
    return outcome == Outcome::COUNTED ? "null" : "\"" + std::string(reason_of(outcome, budget)) + "\"";
}

static void write_json(const RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    std::string line = "{\"file\":" + json_text(writer, path, true) + ",\"record\":" + std::to_string(record.number)
                       + ",\"offset\":" + std::to_string(record.offset) + ",\"mark\":\"" + mark_name(record.mark)
                       + "\",\"fields\":[";
    for (std::size_t i = 0; i < record.fields.size(); ++i)
        line += (i ? "," : "") + json_text(writer, record.fields[i]);
    line += "]";
    if (record.budget) {
        line += ",\"items\":[";
        for (std::size_t i = 0; i < record.items.size(); ++i) {
            const ShownItem& item = record.items[i];
            bool counted = item.outcome == Outcome::COUNTED;
            line += std::string(i ? "," : "") + "{\"field\":" + std::to_string(item.first_field)
                    + ",\"amount\":" + (counted ? amount_text(item.amount) : "null")
                    + ",\"counted\":" + (counted ? "true" : "false")
                    + ",\"reason\":" + json_reason(item.outcome, true) + "}";
        }
        line += "]";
    } else {
        line += std::string(",\"listed\":") + (record.outcome == Outcome::COUNTED ? "true" : "false")
                + ",\"reason\":" + json_reason(record.outcome, false);
    }
    std::printf("%s}\n", line.c_str());
}

void write_record(RecordWriter& writer, const std::string& path, const ShownRecord& record)
{
    switch (writer.format) {
    case Format::TABLE: write_table(writer, path, record); break;
    case Format::CSV: write_csv(writer, path, record); break;
    case Format::JSON: write_json(writer, path, record); break;
    }
}
