// lean_writer: a yardstick for `ark_inspect records --format csv` and
// `--format json`. It writes the same bytes for a budget file of the kind
// make_ark_data makes, as directly as one core can: the whole file read at
// once, each record cut at its line end and its fields at their
// terminators, every cell copied into one output buffer. It knows only
// what such files hold (ASCII texts, line breaks only at record ends and
// in field 9, items whole), so it is a bound for the export, not an
// export: bench/run.sh compares its bytes with the export's before it
// times either.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "amount.h"

namespace {

constexpr char TERMINATOR = '\x1E';
constexpr std::size_t OWN_FIELDS = 12, ITEM_FIELDS = 4, MEMO_FIELD = 9;

const char* const HEADER =
    "file,record,offset,mark,field_0,title,field_2,field_3,field_4,field_5,field_6,field_7,field_8,field_9,"
    "field_10,field_11,item_field,amount_text,amount,single,class,unread,label,counted,reason\r\n";

void cell(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
}

// The fields of the record that begins at `at` (after its mark), up to the
// CR LF or CR 0x01 that ends it outside field 9.
std::size_t split_record(std::string_view file, std::size_t at, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t start = at;
    for (; at < file.size(); ++at) {
        char c = file[at];
        if (c == TERMINATOR) {
            fields.push_back(file.substr(start, at - start));
            start = at + 1;
        } else if (c == '\r' && fields.size() != MEMO_FIELD) {
            break;
        }
    }
    if (at > start)
        fields.push_back(file.substr(start, at - start));
    return at;
}

void number_into(std::string& out, std::size_t number)
{
    char digits[24];
    std::size_t at = sizeof digits;
    do
        digits[--at] = static_cast<char>('0' + number % 10);
    while ((number /= 10) != 0);
    out.append(digits + at, sizeof digits - at);
}

// An amount of the benchmark's form, an optional minus, digits with commas
// and two decimals below 10^5, is read exactly in single precision too:
// both its values are its text without commas. Any other form is read by
// the programs' own rules.
void amounts_into(std::string& out, std::string_view amount)
{
    std::size_t digits = 0;
    bool plain = amount.size() >= 4 && amount[amount.size() - 3] == '.';
    for (std::size_t i = amount.starts_with('-'); plain && i < amount.size() - 3; ++i) {
        plain = (amount[i] >= '0' && amount[i] <= '9') || amount[i] == ',';
        digits += amount[i] != ',';
    }
    plain = plain && digits >= 1 && digits <= 5 && amount[amount.size() - 2] >= '0' && amount[amount.size() - 2] <= '9'
            && amount.back() >= '0' && amount.back() <= '9';
    if (plain) {
        std::size_t start = out.size();
        for (char c : amount)
            if (c != ',')
                out += c;
        std::size_t length = out.size() - start;
        out += ',';
        out.append(out, start, length);
        return;
    }
    std::string added = format_amount(read_amount_field(amount));
    out += exact_amount(amount);
    out += ',';
    out += added.substr(added.find_first_not_of(' '));
}

// Why an item gives nothing, or none.
const char* reason_of(char mark, std::string_view label)
{
    return mark != '\n' ? "excluded record" : label.starts_with("Not") ? "label begins with \"Not\"" : nullptr;
}

void write_csv_record(std::string& out, std::string& start, const std::string& path, std::size_t number,
                      std::size_t offset, char mark, const std::vector<std::string_view>& fields)
{
    start.assign(path);
    start += ',';
    number_into(start, number);
    start += ',';
    number_into(start, offset);
    start += mark == '\n' ? ",LF" : ",0x01";
    for (std::size_t i = 0; i < OWN_FIELDS; ++i) {
        start += ',';
        if (i < fields.size())
            cell(start, fields[i]);
    }
    start += ',';
    for (std::size_t first = OWN_FIELDS; first + ITEM_FIELDS <= fields.size(); first += ITEM_FIELDS) {
        std::string_view amount = fields[first], label = fields[first + 3];
        out += start;
        number_into(out, first);
        out += ',';
        cell(out, amount);
        out += ',';
        amounts_into(out, amount);
        out += ',';
        cell(out, fields[first + 1]);
        out += ',';
        cell(out, fields[first + 2]);
        out += ',';
        cell(out, label);
        const char* reason = reason_of(mark, label);
        out += reason ? ",false," : ",true,";
        if (reason)
            cell(out, reason);
        out += "\r\n";
    }
}

// A JSON string of an ASCII text: quotes and backslashes escaped, CR and LF
// (of field 9) as \u000D and \u000A.
void json_text(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\r' || c == '\n')
            out += c == '\r' ? "\\u000D" : "\\u000A";
        else
            out += c;
    }
    out += '"';
}

void write_json_record(std::string& out, const std::string& path, std::size_t number, std::size_t offset,
                       char mark, const std::vector<std::string_view>& fields)
{
    out += "{\"file\":";
    json_text(out, path);
    out += ",\"record\":";
    number_into(out, number);
    out += ",\"offset\":";
    number_into(out, offset);
    out += mark == '\n' ? ",\"mark\":\"LF\",\"fields\":[" : ",\"mark\":\"0x01\",\"fields\":[";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        json_text(out, fields[i]);
    }
    out += "],\"title\":";
    json_text(out, fields.size() > 1 ? fields[1] : std::string_view());
    out += ",\"items\":[";
    for (std::size_t first = OWN_FIELDS; first + ITEM_FIELDS <= fields.size(); first += ITEM_FIELDS) {
        std::string_view amount = fields[first], label = fields[first + 3];
        out += first == OWN_FIELDS ? "{\"field\":" : ",{\"field\":";
        number_into(out, first);
        out += ",\"amount_text\":";
        json_text(out, amount);
        out += ",\"amount\":";
        std::size_t values = out.size();
        amounts_into(out, amount);
        std::size_t comma = out.find(',', values);
        out.replace(comma, 1, ",\"single\":");
        out += ",\"class\":";
        json_text(out, fields[first + 1]);
        out += ",\"unread\":";
        json_text(out, fields[first + 2]);
        out += ",\"label\":";
        json_text(out, label);
        const char* reason = reason_of(mark, label);
        out += reason ? ",\"counted\":false,\"reason\":" : ",\"counted\":true,\"reason\":null}";
        if (reason) {
            json_text(out, reason);
            out += '}';
        }
    }
    out += "]}\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "csv") != 0 && std::strcmp(argv[1], "json") != 0)) {
        std::fputs("usage: lean_writer csv|json BUDGET_FILE\n", stderr);
        return 2;
    }
    const bool csv = std::strcmp(argv[1], "csv") == 0;
    std::string file;
    if (std::FILE* in = std::fopen(argv[2], "rb")) {
        char buffer[1 << 16];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, in)) != 0;)
            file.append(buffer, count);
        std::fclose(in);
    }
    const std::string path = argv[2];
    std::string out = csv ? HEADER : "", start;
    std::vector<std::string_view> fields;
    std::size_t number = 0;
    // The file begins with CR and the first record's mark; each record ends
    // with CR and the next one's mark, the last with CR LF and the end.
    for (std::size_t mark = 1; mark < file.size();) {
        std::size_t end = split_record(file, mark + 1, fields);
        if (end + 1 >= file.size() && fields.empty())
            break;
        if (csv)
            write_csv_record(out, start, path, ++number, mark, file[mark], fields);
        else
            write_json_record(out, path, ++number, mark, file[mark], fields);
        if (out.size() >= (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
        mark = end + 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
