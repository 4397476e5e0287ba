// ark_inspect's exports read back by real readers: JSON Lines by a JSON
// parser, CSV by an RFC 4180 reader, and the table for the terminal with
// every control character escaped.
#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "csv_reader.h"
#include "export_rows.h"
#include "fixtures.h"
#include "run_program.h"
#include "varied_budget_file.h"

namespace {

using nlohmann::json;

// A budget file of every kind of text: a code-page letter in the title, a
// label beginning with "Not", quotes, a backslash, a zero byte, a C1
// control byte (0x9B), a field 9 of two lines, an excluded record, and an
// item that the end of the file cuts off after its class.
const std::string title = "Caf\x82";
const std::string odd_class = "q\"x\\y,z";
const std::string odd_label = std::string("a\0b\x9B", 4);
const std::string memo = "one\r\ntwo";
const std::string budget_bytes =
    "\r\n" + budget_record(title, {{"1,250.00", "Rent", "May"}, {"2", "c", "Notes"}}) + "\r\n"
    + budget_record("T", {{"1234567.89", odd_class, odd_label}}, memo) + "\r\x01"
    + budget_record("X", {{"$12.00", "c", "l"}}) + "\r\n" + fields(std::vector<std::string>(12, "")) + "1.250,00\x1E"
    + "cut";

// The bytes as Latin-1 reads them, in UTF-8.
std::string latin1(std::string_view bytes)
{
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

ProgramRun records(const ScratchDir& dir, const std::vector<std::string>& options, const std::string& name)
{
    std::vector<std::string> words{"records"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(dir.file(name));
    return run_program(ARK_INSPECT, words, dir.file("console"));
}

std::vector<json> json_lines(const std::string& text)
{
    std::vector<json> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(json::parse(text.substr(start, end - start)));  // throws on invalid JSON
    EXPECT_EQ(start, text.size()) << "a last line without its line end";
    return lines;
}

struct ExpectedItem {
    std::string amount_text, class_text, label;
    double amount, single;
    bool counted;
    const char* reason;
};

void expect_item(const json& item, const ExpectedItem& expected, const std::string& where)
{
    EXPECT_EQ(item["amount_text"], latin1(expected.amount_text)) << where;
    EXPECT_EQ(item["amount"].get<double>(), expected.amount) << where;
    EXPECT_EQ(item["single"].get<double>(), expected.single) << where;
    EXPECT_EQ(item["class"], latin1(expected.class_text)) << where;
    EXPECT_EQ(item["label"], latin1(expected.label)) << where;
    EXPECT_EQ(item["counted"], expected.counted) << where;
    if (expected.reason)
        EXPECT_EQ(item["reason"], expected.reason) << where;
    else
        EXPECT_TRUE(item["reason"].is_null()) << where;
}

// Every line parses; every text comes back as the code page reads it; the
// amounts are numbers, the exact one and the one the program adds.
TEST(RecordsAsJson, EveryLineParsesAndCarriesEveryValue)
{
    ScratchDir dir;
    dir.write("budget.ark", budget_bytes);
    for (const char* encoding : {"latin1", "raw"}) {
        ProgramRun run = records(dir, {"--format", "json", "--encoding", encoding}, "budget.ark");
        ASSERT_EQ(run.status, 0) << run.console;
        std::vector<json> lines = json_lines(run.console);
        ASSERT_EQ(lines.size(), 4u) << encoding;
        for (const json& line : lines) {
            EXPECT_EQ(line["file"], dir.file("budget.ark"));
            EXPECT_EQ(line["title"], line["fields"][1]);
        }
        EXPECT_EQ(lines[0]["title"], latin1(title)) << encoding;  // raw bytes come as the characters of their numbers
        EXPECT_EQ(lines[0]["mark"], "LF");
        expect_item(lines[0]["items"][0], {"1,250.00", "Rent", "May", 1250.0, 1250.0, true, nullptr}, encoding);
        expect_item(lines[0]["items"][1], {"2", "c", "Notes", 2.0, 2.0, false, "label begins with \"Not\""}, encoding);
        EXPECT_EQ(lines[1]["fields"][9], memo);
        expect_item(lines[1]["items"][0], {"1234567.89", odd_class, odd_label, 1234567.89, 1234567.88, true, nullptr},
                    encoding);
        EXPECT_EQ(lines[2]["mark"], "0x01");
        expect_item(lines[2]["items"][0], {"$12.00", "c", "l", 0.0, 0.0, false, "excluded record"}, encoding);
        expect_item(lines[3]["items"][0], {"1.250,00", "cut", "", 1.25, 1.25, false, "cut off by the end of the file"},
                    encoding);
    }
}

// A number beyond a double's range, which JSON parsers refuse, comes as the
// text of its exact decimal; what the program adds is pinned.
// The bytes 0x14 and 0x15, typed as Alt+20 and Alt+21, are the pilcrow and
// the section sign a DOS screen showed in its code pages; Latin-1 has
// controls there.
TEST(RecordsAsJson, DosCodePagesGivePilcrowAndSectionSign)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", "\x15 3 Abs. 2\x14"}}) + "\r\n");
    const std::pair<const char*, const char*> cases[] = {
        {"cp437", "\u00A7 3 Abs. 2\u00B6"}, {"cp850", "\u00A7 3 Abs. 2\u00B6"}, {"latin1", "\x15 3 Abs. 2\x14"}};
    for (const auto& [encoding, label] : cases) {
        std::vector<json> lines = json_lines(records(dir, {"--format", "json", "--encoding", encoding}, "budget.ark").console);
        ASSERT_EQ(lines.size(), 1u) << encoding;
        EXPECT_EQ(lines[0]["items"][0]["label"], label) << encoding;
    }
}

// The reader's blocks are 64 KiB: a record whose CR is the last byte of
// a block, or near it, keeps its fields, and the CR is no field's.
TEST(RecordsAsJson, ARecordEndingAtABlocksEndKeepsItsFields)
{
    ScratchDir dir;
    for (const std::string last : {"", "ab"}) {
        for (int shift = -2; shift <= 2; ++shift) {
            std::vector<std::string> own(12);
            own[3] = std::string(65536 - 15 - last.size() + shift, 'x');
            dir.write("budget.ark", "\r\n" + fields(own) + last + "\r\n" + budget_record("T", {}) + "\r\n");
            ProgramRun run = records(dir, {"--format", "json"}, "budget.ark");
            ASSERT_EQ(run.status, 0);
            std::vector<json> lines = json_lines(run.console);
            ASSERT_EQ(lines.size(), 2u);
            std::vector<std::string> expected = own;
            if (!last.empty())
                expected.push_back(last);
            EXPECT_EQ(lines[0]["fields"].get<std::vector<std::string>>(), expected) << "shift " << shift;
            EXPECT_EQ(lines[1]["offset"], 65536 + shift) << "shift " << shift;  // its mark
        }
    }
}

TEST(RecordsAsJson, NumbersBeyondADoubleAreTexts)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1e400", "c", "l"}, {"-2.5e-400", "c", "m"}}) + "\r\n");
    std::vector<json> lines = json_lines(records(dir, {"--format", "json"}, "budget.ark").console);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["items"][0]["amount"], "1E+400");
    EXPECT_EQ(lines[0]["items"][0]["single"].get<double>(), 340282346638528859811704183484516925440.0);
    EXPECT_TRUE(lines[0]["items"][1]["amount"].is_number());  // below a double's range, a number still
}

// Every row has the header's width, texts come back byte for byte (a zero
// byte too), the amounts are exact decimals, booleans are true or false.
TEST(RecordsAsCsv, EveryRowHasTheHeadersWidthAndTextsComeBack)
{
    ScratchDir dir;
    dir.write("budget.ark", budget_bytes);
    for (const char* encoding : {"latin1", "raw"}) {
        bool raw = std::string(encoding) == "raw";
        auto text = [&](const std::string& bytes) { return raw ? bytes : latin1(bytes); };
        ProgramRun run = records(dir, {"--format", "csv", "--encoding", encoding}, "budget.ark");
        ASSERT_EQ(run.status, 0) << run.console;
        std::optional<std::vector<CsvRow>> rows = csv_rows(run.console);
        ASSERT_TRUE(rows) << encoding << ": not well-formed CSV";
        ASSERT_EQ(rows->size(), 6u) << encoding;
        const CsvRow& header = rows->front();
        for (const CsvRow& row : *rows)
            ASSERT_EQ(row.size(), header.size()) << encoding;
        auto cell = [&](std::size_t row, const char* name) {
            auto column = std::find(header.begin(), header.end(), name);
            EXPECT_NE(column, header.end()) << name;
            return (*rows)[row][column - header.begin()];
        };
        EXPECT_EQ(cell(1, "title"), text(title)) << encoding;
        EXPECT_EQ(cell(1, "amount"), "1250.00");
        EXPECT_EQ(cell(1, "counted"), "true");
        EXPECT_EQ(cell(2, "counted"), "false");
        EXPECT_EQ(cell(2, "reason"), "label begins with \"Not\"");
        EXPECT_EQ(cell(3, "field_9"), memo);
        EXPECT_EQ(cell(3, "class"), odd_class);
        EXPECT_EQ(cell(3, "label"), text(odd_label)) << encoding;
        EXPECT_EQ(cell(3, "amount_text"), "1234567.89");
        EXPECT_EQ(cell(3, "amount"), "1234567.89");
        EXPECT_EQ(cell(3, "single"), "1234567.88");
        EXPECT_EQ(cell(4, "amount"), "0.00");
        EXPECT_EQ(cell(4, "reason"), "excluded record");
        EXPECT_EQ(cell(5, "amount_text"), "1.250,00");
        EXPECT_EQ(cell(5, "amount"), "1.25");
        EXPECT_EQ(cell(5, "class"), "cut");
        EXPECT_EQ(cell(5, "reason"), "cut off by the end of the file");
    }
    // A record without items has a row of its own, as wide as the others.
    dir.write("bud2.ark", "\r\n" + fields(std::vector<std::string>(12, "")) + "\r\n"
                              + budget_record("T", {{"1", "c", "l"}}) + "\r\n");
    ProgramRun run = records(dir, {"--format", "csv"}, "bud2.ark");
    ASSERT_EQ(run.status, 0) << run.console;
    std::optional<std::vector<CsvRow>> rows = csv_rows(run.console);
    ASSERT_TRUE(rows && rows->size() == 3u) << run.console;
    for (const CsvRow& row : *rows)
        EXPECT_EQ(row.size(), rows->front().size()) << run.console;
}

// One CSV, one header: budget and portfolio files together are refused
// before anything is written.
TEST(RecordsAsCsv, OneKindOfFileInOneCsv)
{
    ScratchDir dir;
    dir.write("budget.ark", budget_bytes);
    dir.write("portfol.ark", "\r\n" + portfolio_record({{0, "A"}}) + "\r\n");
    ProgramRun run = run_program(
        ARK_INSPECT, {"records", "--format", "csv", dir.file("budget.ark"), dir.file("portfol.ark")}, dir.file("console"));
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.console.starts_with("ark_inspect: a CSV holds one kind of file")) << run.console;
}

TEST(RecordsAsCsv, PortfolioRecordsInJsonAndCsv)
{
    ScratchDir dir;
    dir.write("portfol.ark", "\r\n" + portfolio_record({{0, "ACME"}, {13, "Open"}}) + "\r\n"
                                 + portfolio_record({{0, "B\"C,D"}, {13, "Held"}}) + "\r\n");
    ProgramRun csv = records(dir, {"--format", "csv"}, "portfol.ark");
    std::optional<std::vector<CsvRow>> rows = csv_rows(csv.console);
    ASSERT_TRUE(rows) << csv.console;
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].size(), 4u + 23 + 2);
    EXPECT_EQ((*rows)[2][4], "B\"C,D");
    EXPECT_EQ((*rows)[1][27], "true");
    EXPECT_EQ((*rows)[2][27], "false");
    std::vector<json> lines = json_lines(records(dir, {"--format", "json"}, "portfol.ark").console);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["fields"][0], "B\"C,D");
    EXPECT_EQ(lines[0]["listed"], true);
    EXPECT_EQ(lines[1]["listed"], false);
    EXPECT_EQ(lines[1]["reason"], "field 13 begins with H or I");
}

// On a terminal no control character arrives raw, in any encoding: C0,
// DEL and C1 (CSI, 0x9B, among them) are shown as \xNN.
TEST(RecordsAsTable, ControlCharactersAreEscaped)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("t\x1B[2J\x7F\x9B", {{"1", "c", "l"}}) + "\r\n");
    for (const char* encoding : {"cp437", "cp850", "latin1", "raw"}) {
        ProgramRun run = records(dir, {"--encoding", encoding}, "budget.ark");
        ASSERT_EQ(run.status, 0) << run.console;
        bool c1 = std::string(encoding) == "latin1" || std::string(encoding) == "raw";
        EXPECT_NE(run.console.find(c1 ? "\"t\\x1B[2J\\x7F\\x9B\"" : "\"t\\x1B[2J\\x7F"), std::string::npos)
            << encoding << ": " << run.console;
        for (char c : run.console)
            EXPECT_FALSE(c == '\x1B' || c == '\x7F' || c == '\x9B') << encoding;
        EXPECT_EQ(run.console.find("\xC2\x9B"), std::string::npos) << encoding;
    }
}

// The ends of the C0 and C1 ranges are escaped, in text and in JSON, and
// the first character after them stands as it is.
TEST(RecordsAsTable, ControlRangesEndWhereUnicodeSaysTheyDo)
{
    const struct {
        char byte;
        bool escaped;
    } characters[] = {{'\x1F', true}, {'\x20', false}, {'\x7E', false}, {'\x7F', true},
                      {'\x80', true}, {'\x9F', true},  {'\xA0', false}};
    for (const auto& [byte, escaped] : characters) {
        ScratchDir dir;
        dir.write("budget.ark", "\r\n" + budget_record(std::string("<") + byte + ">", {{"1", "c", "l"}}) + "\r\n");
        char code[8];
        std::snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(byte));
        const std::string as_is = latin1(std::string(1, byte));
        ProgramRun text = records(dir, {"--encoding", "latin1"}, "budget.ark");
        ASSERT_EQ(text.status, 0) << text.console;
        EXPECT_NE(text.console.find(escaped ? std::string("<\\x") + code + ">" : "<" + as_is + ">"),
                  std::string::npos) << code << ": " << text.console;
        ProgramRun json_run = records(dir, {"--format", "json", "--encoding", "latin1"}, "budget.ark");
        ASSERT_EQ(json_run.status, 0) << json_run.console;
        EXPECT_EQ(json_lines(json_run.console).at(0)["title"], "<" + as_is + ">") << code;
        EXPECT_EQ(json_run.console.find("<" + as_is + ">") == std::string::npos, escaped) << code << ": "
                                                                                          << json_run.console;
    }
}

// A file the program refuses is named with the cause a check finds, and a
// missing one is missing, whatever its name.
TEST(RecordsOfDamagedFiles, SayWhatIsWrong)
{
    ScratchDir dir;
    const std::tuple<const char*, std::string, const char*> cases[] = {
        {"budget.ark", "\xEF\xBB\xBF\r\n" + budget_record("T", {{"1", "c", "l"}}), "byte-order mark"},
        {"bud2.ark", "\n" + budget_record("T", {{"1", "c", "l"}}) + "\n", "converted to LF"},
    };
    for (const auto& [name, bytes, cause] : cases) {
        dir.write(name, bytes);
        ProgramRun run = records(dir, {}, name);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.console.find(dir.file(name) + ":1:1: error: "), std::string::npos) << run.console;
        EXPECT_NE(run.console.find(cause), std::string::npos) << run.console;
        // The repair offered is of the file's own directory.
        EXPECT_NE(run.console.find("ark_inspect repair " + dir.prefix() + " NEW_DIRECTORY"), std::string::npos)
            << run.console;
    }
    for (const char* missing : {"budget.ark", "notes.txt"}) {
        ProgramRun run = records(dir, {}, std::string("missing-") + missing);
        EXPECT_EQ(run.status, 2) << missing;
        EXPECT_EQ(run.console.find("--as"), std::string::npos) << run.console;
        EXPECT_NE(run.console.find("ark_inspect: " + dir.file(std::string("missing-") + missing) + ": "),
                  std::string::npos) << run.console;
    }
}

// Paths reach the terminal with their control characters escaped too.
TEST(RecordsOfDamagedFiles, PathsAreEscapedInMessages)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names cannot hold control characters";
#endif
    ScratchDir dir;
    const std::string name = "bud\x1B[31m.ark";
    dir.write(name, "\n");
    ProgramRun run = records(dir, {}, name);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console.find('\x1B'), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("bud\\x1B[31m.ark:1:1: error"), std::string::npos) << run.console;
}

// The report's columns: label, class and title padded to their widths,
// then the total right-aligned in 13.
struct ReportColumns {
    std::string label, class_text, title, total;
};

std::vector<ReportColumns> report_columns(const std::string& report)
{
    std::vector<ReportColumns> lines;
    for (const std::string& line : lines_of(report)) {
        if (!line.ends_with("\r\n"))
            break;  // the line a text too wide cut short
        std::string total = line.substr(70, line.size() - 72);
        lines.push_back({line.substr(0, 25), line.substr(25, 20), line.substr(45, 25),
                         total.substr(total.find_first_not_of(' '))});
    }
    return lines;
}

std::string padded(std::string text, std::size_t width)
{
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

// The report as data is the program's report: the same lines in the same
// order, the same texts byte for byte, the same totals, the same status.
TEST(ReportAsData, IsTheProgramsReport)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        ScratchDir dir;
        dir.write("budget.ark", varied_budget_file(seed, 60000, 997));
        dir.write("bud2.ark", varied_budget_file(seed + 100, 30000, 991));
        // A label too wide for its column, the first item and so the tree's
        // root, ends the report at its last line.
        if (seed == 4)
            dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", std::string(30, 'W')}}) + "\r\n"
                                        + varied_budget_file(seed, 60000, 997).substr(2));
        OutputRun program = run_for_output(BUDGET_SUMMARY, dir, {dir.prefix(), dir.file("out"), "1"});
        ProgramRun csv = run_program(ARK_INSPECT, {"report", "--format", "csv", "--encoding", "raw", dir.prefix(), "1"},
                                     dir.file("console"));
        EXPECT_EQ(csv.status, program.status) << "seed " << seed;
        std::string rows_text = csv.console.substr(0, csv.console.find(dir.prefix()));  // findings follow on failure
        std::optional<std::vector<CsvRow>> rows = csv_rows(rows_text);
        ASSERT_TRUE(rows) << "seed " << seed;
        std::vector<ReportColumns> expected = report_columns(program.output.value_or(""));
        ASSERT_GT(expected.size(), 10u) << "seed " << seed;
        ASSERT_EQ(rows->size(), expected.size() + 1) << "seed " << seed;
        EXPECT_EQ(rows->front(), (CsvRow{"line", "label", "class", "title", "total"}));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const CsvRow& row = (*rows)[i + 1];
            ASSERT_EQ(row.size(), 5u);
            EXPECT_EQ(row[0], std::to_string(i + 1));
            EXPECT_EQ(padded(row[1], 25), expected[i].label) << "seed " << seed << ", line " << i + 1;
            EXPECT_EQ(padded(row[2], 20), expected[i].class_text) << "seed " << seed << ", line " << i + 1;
            EXPECT_EQ(padded(row[3], 25), expected[i].title) << "seed " << seed << ", line " << i + 1;
            EXPECT_EQ(row[4], expected[i].total) << "seed " << seed << ", line " << i + 1;
        }
        if (program.status != 0) {
            EXPECT_NE(csv.console.find("budget_summary: status 12"), std::string::npos) << csv.console;
        }
        if (program.status == 0) {
            ProgramRun json_run = run_program(ARK_INSPECT, {"report", "--format", "json", dir.prefix(), "1"},
                                              dir.file("console"));
            std::vector<json> lines = json_lines(json_run.console);
            ASSERT_EQ(lines.size(), expected.size()) << "seed " << seed;
            // For the terminal: a line each, the total first.
            ProgramRun table = run_program(ARK_INSPECT, {"report", dir.prefix(), "1"}, dir.file("console"));
            EXPECT_EQ(static_cast<std::size_t>(std::count(table.console.begin(), table.console.end(), '\n')),
                      expected.size()) << "seed " << seed;
            EXPECT_TRUE(table.console.starts_with(std::string(13 - expected[0].total.size(), ' ') + expected[0].total))
                << table.console.substr(0, 100);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i]["line"], i + 1);
                EXPECT_EQ(lines[i]["total_text"], expected[i].total);
                EXPECT_EQ(lines[i]["total"].get<double>(), std::stod(expected[i].total));
            }
        }
    }
}

// A record far larger than what an export holds in memory at once: a
// field 9 of over a mebibyte of lines with quotes, commas and tabs, a
// label of a mebibyte among 40 items (a CSV repeats field 9 in each row).
struct LargeRecord {
    std::string memo, label;
    std::string bytes;
};

LargeRecord large_record()
{
    LargeRecord large;
    for (int i = 0; large.memo.size() < (1u << 20); ++i)
        large.memo += "line \"" + std::to_string(i) + "\", a\tb\r\n";
    large.label = std::string(1u << 20, 'L');
    large.label[5] = '"';
    large.label[7] = ',';
    std::vector<Item> items(40, {"1", "c", "x"});
    items[20].label = large.label;
    large.bytes = "\r\n" + budget_record("T", items, large.memo) + "\r\n";
    return large;
}

// Writes such a record as the directory's budget.ark.
LargeRecord write_large_record(const ScratchDir& dir)
{
    LargeRecord large = large_record();
    dir.write("budget.ark", large.bytes);
    return large;
}

// Every reader gets the large texts back whole, and every item.
TEST(RecordsOfLargeRecords, ComeBackWholeAsJsonAndCsv)
{
    ScratchDir dir;
    const LargeRecord large = write_large_record(dir);
    ProgramRun json_run = records(dir, {"--format", "json"}, "budget.ark");
    ASSERT_EQ(json_run.status, 0);
    std::vector<json> lines = json_lines(json_run.console);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["fields"].size(), 12u + 40 * 4);
    EXPECT_TRUE(lines[0]["fields"][9] == large.memo);
    ASSERT_EQ(lines[0]["items"].size(), 40u);
    EXPECT_TRUE(lines[0]["items"][20]["label"] == large.label);
    EXPECT_EQ(lines[0]["items"][39]["field"], 12 + 39 * 4);

    ProgramRun csv_run = records(dir, {"--format", "csv"}, "budget.ark");
    ASSERT_EQ(csv_run.status, 0);
    std::optional<std::vector<CsvRow>> rows = csv_rows(csv_run.console);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 41u);
    const CsvRow& header = rows->front();
    std::size_t field_9 = std::find(header.begin(), header.end(), "field_9") - header.begin();
    std::size_t label = std::find(header.begin(), header.end(), "label") - header.begin();
    ASSERT_LT(label, header.size());
    for (std::size_t i = 1; i < rows->size(); ++i)
        ASSERT_TRUE((*rows)[i][field_9] == large.memo) << "row " << i;
    EXPECT_TRUE((*rows)[21][label] == large.label);
}

#ifndef _WIN32
// Where no scratch file can be made, a record too large for memory ends
// the run as a failed write does, with the reason: never status 0.
TEST(RecordsOfLargeRecords, NoScratchFileEndsTheRunWithItsReason)
{
    ScratchDir dir;
    write_large_record(dir);
    ProgramRun run = run_program(ARK_INSPECT, {"records", "--format", "json", dir.file("budget.ark")},
                                 dir.file("console"), {"TMPDIR=" + dir.file("missing")});
    EXPECT_EQ(run.status, 74);
    EXPECT_TRUE(says(run, "cannot be set aside in a scratch file: No such file or directory")) << run.console;
}
#endif

#ifndef _WIN32
// Runs a query with Debian's sqlite3 and gives its rows as JSON objects.
std::vector<json> query(const ScratchDir& dir, const std::string& sql)
{
    ProgramRun run = run_program(SQLITE3, {"-json", dir.file("db"), sql}, dir.file("sqlite-console"));
    EXPECT_EQ(run.status, 0) << sql << ": " << run.console;
    if (run.console.empty())
        return {};
    return json::parse(run.console).get<std::vector<json>>();
}

// Loads an SQL script into the scratch database, stopping at its first error.
void load(const ScratchDir& dir, const std::string& script)
{
    dir.write("script.sql", script);
    ProgramRun run = run_program("/bin/sh", {"-c", "\"$0\" -bail \"$1\" < \"$2\"", SQLITE3, dir.file("db"),
                                             dir.file("script.sql")}, dir.file("sqlite-console"));
    ASSERT_EQ(run.status, 0) << run.console;
}

// Rows come in statements of many rows, a thousand at most: a database
// loaded from the script holds every item the JSON export gives, texts
// and all, in every statement and across their ends.
TEST(ExportsAsSql, ManyRowsLoadAsTheJsonExportGivesThem)
{
    ScratchDir dir;
    const std::vector<json> items = write_many_texts(dir, 1500);
    ProgramRun script = run_program(ARK_INSPECT, {"records", "--format", "sql", dir.file("budget.ark")},
                                    dir.file("console"));
    ASSERT_EQ(script.status, 0);
    load(dir, script.console);
    EXPECT_EQ(query(dir, "SELECT file, record, field, amount_text, class, label FROM budget_items "
                         "ORDER BY record, field"),
              items);
    EXPECT_EQ(query(dir, "SELECT count(*) AS n FROM budget_records WHERE field_9 LIKE 'memo %' || char(13, 10) || "
                         "'\\.' || char(13, 10) || 'end'")[0]["n"],
              1500);
}

TEST(RecordsOfLargeRecords, LoadWholeIntoADatabase)
{
    ScratchDir dir;
    const LargeRecord large = write_large_record(dir);
    ProgramRun script = records(dir, {"--format", "sql"}, "budget.ark");
    ASSERT_EQ(script.status, 0);
    load(dir, script.console);
    std::vector<json> record = query(dir, "SELECT field_9 FROM budget_records");
    ASSERT_EQ(record.size(), 1u);
    EXPECT_TRUE(record[0]["field_9"] == large.memo);
    EXPECT_EQ(query(dir, "SELECT count(*) AS n FROM budget_items")[0]["n"], 40);
    EXPECT_TRUE(query(dir, "SELECT label FROM budget_items WHERE field = 92")[0]["label"] == large.label);
}

// The scripts load into a real database: typed columns, every row, texts
// byte for byte (quotes, backslashes, CR LF, 0x01, zero bytes), and a
// report table that is the program's report.
TEST(ExportsAsSql, LoadIntoADatabase)
{
    ScratchDir dir;
    const std::string ones = "x\x01y";  // 0x01 may stand in field 9 only
    dir.write("budget.ark", budget_bytes);
    dir.write("bud2.ark", "\r\n" + budget_record("T2", {{"1.5", "c", "l"}}, ones) + "\r\n");
    dir.write("portfol.ark", "\r\n" + portfolio_record({{0, "O'Neil"}, {13, "Open"}}) + "\r\n"
                                 + portfolio_record({{0, "B"}, {13, "Held"}}) + "\r\n");
    ProgramRun records_run = run_program(ARK_INSPECT, {"records", "--format", "sql", "--encoding", "latin1",
                                                       dir.file("budget.ark"), dir.file("bud2.ark"),
                                                       dir.file("portfol.ark")}, dir.file("console"));
    ASSERT_EQ(records_run.status, 0) << records_run.console;
    load(dir, records_run.console);
    ProgramRun report_run = run_program(ARK_INSPECT, {"report", "--format", "sql", "--encoding", "latin1",
                                                      dir.prefix(), "1"}, dir.file("console"));
    ASSERT_EQ(report_run.status, 0) << report_run.console;
    load(dir, report_run.console);

    EXPECT_EQ(query(dir, "SELECT count(*) AS n FROM budget_records")[0]["n"], 5);
    EXPECT_EQ(query(dir, "SELECT count(*) AS n FROM budget_items")[0]["n"], 6);
    EXPECT_EQ(query(dir, "SELECT count(*) AS n FROM portfolio_records")[0]["n"], 2);
    for (const json& row : query(dir, "SELECT typeof(record) AS r, typeof(field) AS f, typeof(amount) AS a, "
                                      "typeof(single) AS s, typeof(counted) AS c, typeof(class) AS t FROM budget_items")) {
        EXPECT_EQ(row["r"], "integer");
        EXPECT_EQ(row["f"], "integer");
        EXPECT_TRUE(row["a"] == "integer" || row["a"] == "real") << row;
        EXPECT_TRUE(row["s"] == "integer" || row["s"] == "real") << row;
        EXPECT_EQ(row["c"], "integer");
        EXPECT_EQ(row["t"], "text");
    }
    EXPECT_EQ(query(dir, "SELECT typeof(byte_offset) AS o FROM budget_records")[0]["o"], "integer");
    EXPECT_EQ(query(dir, "SELECT typeof(listed) AS l FROM portfolio_records")[0]["l"], "integer");

    // Texts come back byte for byte; the one holding a zero byte as a BLOB.
    std::vector<json> odd = query(dir, "SELECT hex(class) AS c, hex(label) AS l, typeof(label) AS t, counted, "
                                       "amount_text, single FROM budget_items WHERE amount_text = '1234567.89'");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0]["c"], hex_of(odd_class));
    EXPECT_EQ(odd[0]["l"], hex_of(latin1(odd_label)));
    EXPECT_EQ(odd[0]["t"], "blob");
    EXPECT_EQ(odd[0]["counted"], 1);
    EXPECT_EQ(odd[0]["single"].get<double>(), 1234567.88);
    EXPECT_EQ(query(dir, "SELECT hex(field_9) AS m FROM budget_records WHERE title = 'T' AND field_9 <> ''")[0]["m"],
              hex_of(memo));
    EXPECT_EQ(query(dir, "SELECT hex(field_9) AS m FROM budget_records WHERE title = 'T2'")[0]["m"], hex_of(ones));
    EXPECT_EQ(query(dir, "SELECT field_0 FROM portfolio_records WHERE listed = 1")[0]["field_0"], "O'Neil");
    EXPECT_EQ(query(dir, "SELECT reason FROM budget_items WHERE amount_text = '2'")[0]["reason"],
              "label begins with \"Not\"");

    // The report table is the program's report.
    OutputRun program = run_for_output(BUDGET_SUMMARY, dir, {dir.prefix(), dir.file("out"), "1"});
    ASSERT_EQ(program.status, 0);
    std::vector<ReportColumns> expected = report_columns(*program.output);
    std::vector<json> report = query(dir, "SELECT label, class, title, total_text FROM report ORDER BY line");
    ASSERT_EQ(report.size(), expected.size());
    for (std::size_t i = 0; i < report.size(); ++i) {
        std::string label = expected[i].label;  // no label here ends with a space of its own
        label.erase(label.find_last_not_of(' ') + 1);
        EXPECT_EQ(report[i]["label"], latin1(label)) << i;
        EXPECT_EQ(report[i]["total_text"], expected[i].total) << i;
    }
}

// Each field of a record and of its item holds a text of its own, so that
// a column that takes the wrong field shows.
std::string distinct_fields(const std::string& stem, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += stem + std::to_string(i) + "\x1E";
    return bytes;
}

// Whether a value that JSON or SQL gives is the CSV cell: a boolean as CSV
// writes it, a number of the same value, none as an empty cell.
bool same_value(const json& value, const std::string& cell, bool truth)
{
    if (truth)
        return cell == (value == true || value == 1 ? "true" : "false");
    if (value.is_null())
        return cell.empty();
    if (value.is_number())
        return !cell.empty() && std::stod(cell) == value.get<double>();
    return value == cell;
}

// CSV names the item's field item_field, SQL the record's offset
// byte_offset; JSON and SQL give the report's total as a number beside
// its text, which CSV names total.
std::string sql_name(const std::string& csv_name, bool report)
{
    if (csv_name == "item_field")
        return "field";
    if (csv_name == "offset")
        return "byte_offset";
    return report && csv_name == "total" ? "total_text" : csv_name;
}

std::string json_name(const std::string& csv_name, bool report)
{
    return csv_name == "item_field" ? "field" : report && csv_name == "total" ? "total_text" : csv_name;
}

// The row of one table in every format, and the documentation of them.
struct TableSeen {
    const char* name;           // the SQL table
    CsvRow header, row;         // CSV
    json object;                // JSON: the record, item or report line
    bool report = false;
};

void expect_same_values(const TableSeen& table, const json& sql_row)
{
    for (std::size_t i = 0; i < table.header.size(); ++i) {
        const std::string& name = table.header[i];
        bool truth = name == "counted" || name == "listed";
        std::string where = std::string(table.name) + "." + name;
        if (name.starts_with("field_")) {
            std::size_t field = std::stoul(name.substr(6));
            EXPECT_EQ(table.object["fields"][field], table.row[i]) << where;
        } else {
            EXPECT_TRUE(same_value(table.object[json_name(name, table.report)], table.row[i], truth))
                << where << ": " << table.object << " " << table.row[i];
        }
        EXPECT_TRUE(same_value(sql_row[sql_name(name, table.report)], table.row[i], truth))
            << where << ": " << sql_row << " " << table.row[i];
    }
}

// The documentation's section of a format, its white space made single.
std::string section_of(const std::string& page, const std::string& heading)
{
    std::size_t start = page.find("### " + heading);
    std::string section = page.substr(start, page.find("\n### ", start + 1) - start);
    std::string single;
    for (char c : section)
        if (!(std::isspace(static_cast<unsigned char>(c)) && !single.empty() && single.back() == ' '))
            single += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    return single;
}

// One list of columns writes every format: each column of the CSV holds
// what the same column of the JSON and of the SQL tables holds, and every
// one of them is documented, with its SQL type.
TEST(ExportColumns, EveryFormatCarriesTheSameColumnsAsDocumented)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + distinct_fields("b", 12) + "7\x1E" "cls\x1E" "unr\x1E" "lab\x1E" "\r\n");
    dir.write("portfol.ark", "\r\n" + distinct_fields("p", 23) + "\r\n");
    auto exported = [&](const std::vector<std::string>& words) {
        ProgramRun run = run_program(ARK_INSPECT, words, dir.file("console"));
        EXPECT_EQ(run.status, 0) << run.console;
        return run.console;
    };
    auto records = [&](const char* format, const char* file) {
        return exported({"records", "--format", format, dir.file(file)});
    };
    auto report = [&](const char* format) { return exported({"report", "--format", format, dir.prefix(), "0"}); };
    for (const std::string& script : {records("sql", "budget.ark"), records("sql", "portfol.ark"), report("sql")})
        load(dir, script);
    std::vector<CsvRow> budget_csv = *csv_rows(records("csv", "budget.ark"));
    std::vector<CsvRow> portfolio_csv = *csv_rows(records("csv", "portfol.ark"));
    std::vector<CsvRow> report_csv = *csv_rows(report("csv"));
    json budget_json = json_lines(records("json", "budget.ark"))[0];
    // A budget row is its record's columns, then its item's nine.
    auto split = [](const CsvRow& row) {
        return std::pair(CsvRow(row.begin(), row.end() - 9), CsvRow(row.end() - 9, row.end()));
    };
    auto [record_header, item_header] = split(budget_csv[0]);
    auto [record_row, item_row] = split(budget_csv[1]);
    const TableSeen tables[] = {
        {"budget_records", record_header, record_row, budget_json},
        {"budget_items", item_header, item_row, budget_json["items"][0]},
        {"portfolio_records", portfolio_csv[0], portfolio_csv[1], json_lines(records("json", "portfol.ark"))[0]},
        {"report", report_csv[0], report_csv[1], json_lines(report("json"))[0], true},
    };
    EXPECT_EQ(item_row, (CsvRow{"12", "7", "7.00", "7.00", "cls", "unr", "lab", "true", ""}));
    EXPECT_EQ(budget_json["title"], "b1");

    std::string page = read_file(FILE_FORMATS_PAGE);
    std::string csv_docs = section_of(page, "CSV"), json_docs = section_of(page, "JSON Lines"),
                sql_docs = section_of(page, "SQL");
    for (const TableSeen& table : tables) {
        std::vector<json> rows = query(dir, std::string("SELECT * FROM ") + table.name);
        ASSERT_EQ(rows.size(), 1u) << table.name;
        expect_same_values(table, rows[0]);
        auto documented = [](const std::string& name) { return !name.starts_with("field_") || name == "field_0"; };
        for (const std::string& name : table.header)
            if (documented(name)) {
                EXPECT_NE(csv_docs.find("`" + name + "`"), std::string::npos) << table.name << " " << name;
            }
        for (const auto& [name, value] : table.object.items())
            EXPECT_NE(json_docs.find("`" + name + "`"), std::string::npos) << table.name << " " << name;
        for (const json& column : query(dir, std::string("SELECT name, type, \"notnull\" FROM pragma_table_info('")
                                                 + table.name + "')")) {
            std::string name = column["name"];
            std::string declared = name + " " + column["type"].get<std::string>()
                                   + (column["notnull"] == 1 ? " NOT NULL" : "");
            if (documented(name)) {
                EXPECT_NE(sql_docs.find(declared), std::string::npos) << table.name << " " << declared;
            }
        }
    }
}

// A text of any number of line breaks loads: a field 9 of a hundred
// thousand CR LF comes back byte for byte.
TEST(ExportsAsSql, ATextOfManyLineBreaksLoads)
{
    ScratchDir dir;
    const std::string lines = numbered_lines(100000);
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", "l"}}, lines) + "\r\n");
    ProgramRun run =
        run_program(ARK_INSPECT, {"records", "--format", "sql", dir.file("budget.ark")}, dir.file("console"));
    ASSERT_EQ(run.status, 0) << run.console.substr(0, 200);
    load(dir, run.console);
    std::vector<json> rows = query(dir, "SELECT hex(field_9) AS h FROM budget_records");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["h"] == hex_of(lines)) << "field 9 differs";
}

// A total beyond single precision is the report's asterisks: its number
// is NULL and its text the asterisks, so that the script still loads.
TEST(ExportsAsSql, AnOverflowedTotalIsNullBesideItsAsterisks)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"3e38", "c", "l"}, {"3e38", "c", "l"}}) + "\r\n");
    ProgramRun run = run_program(ARK_INSPECT, {"report", "--format", "sql", dir.prefix(), "0"}, dir.file("console"));
    ASSERT_EQ(run.status, 0) << run.console;
    load(dir, run.console);
    std::vector<json> rows = query(dir, "SELECT total IS NULL AS none, total_text FROM report");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["none"], 1);
    EXPECT_EQ(rows[0]["total_text"], std::string(39, '*'));
}

// The README's pipeline into SQLite keeps nothing of a run whose file the
// program refuses, and fails; the same rows loaded twice fail on the
// tables' keys instead of doubling, while the report of another flag is a
// run of its own beside the first.
TEST(ExportsAsSql, ARefusedFileOrASecondLoadKeepsNothing)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", "l"}}) + "\r\n"
                                + fields({"", "U", "", "", "", "", "", "x\ry"}) + "\r\n");
    auto pipeline = [&](const std::string& prefix) {
        return run_program("/bin/bash", {"-c", "set -o pipefail; { \"$0\" records --format sql \"$1\"budget.ark && "
                                               "\"$0\" report --format sql \"$1\" 0; } | \"$2\" -bail \"$3\"",
                                         ARK_INSPECT, prefix, SQLITE3, dir.file("db")}, dir.file("console"));
    };
    ProgramRun refused = pipeline(dir.prefix());
    EXPECT_NE(refused.status, 0) << refused.console;
    EXPECT_TRUE(query(dir, "SELECT name FROM sqlite_master").empty());
    ProgramRun script = run_program(ARK_INSPECT, {"report", "--format", "sql", dir.prefix(), "0"}, dir.file("console"));
    EXPECT_EQ(script.status, 6);
    EXPECT_TRUE(says(script, ": nothing of this script is kept\nROLLBACK;\n")) << script.console;

    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", "l"}, {"2", "d", "m"}}) + "\r\n");
    ProgramRun first = pipeline(dir.prefix());
    ASSERT_EQ(first.status, 0) << first.console;
    ProgramRun again = pipeline(dir.prefix());
    EXPECT_NE(again.status, 0) << again.console;
    EXPECT_NE(again.console.find("UNIQUE constraint failed"), std::string::npos) << again.console;
    ProgramRun other_flag = run_program(ARK_INSPECT, {"report", "--format", "sql", dir.prefix(), "1"},
                                        dir.file("console"));
    // The flag 1 asks for a secondary file, which is missing here.
    EXPECT_EQ(other_flag.status, 4);
    ProgramRun flag_0x = run_program(ARK_INSPECT, {"report", "--format", "sql", dir.prefix(), "0x"},
                                     dir.file("console"));
    ASSERT_EQ(flag_0x.status, 0);
    load(dir, flag_0x.console);
    EXPECT_EQ(query(dir, "SELECT count(*) AS n FROM budget_records")[0]["n"], 1);
    EXPECT_EQ(query(dir, "SELECT count(*) AS n FROM budget_items")[0]["n"], 2);
    std::vector<json> runs = query(dir, "SELECT prefix, flag, count(*) AS n FROM report GROUP BY prefix, flag "
                                        "ORDER BY flag");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["prefix"], dir.prefix());
    EXPECT_EQ(runs[0]["flag"], "0");
    EXPECT_EQ(runs[1]["flag"], "0x");
    EXPECT_EQ(runs[0]["n"], 2);
    EXPECT_EQ(runs[1]["n"], 2);
}

// A query over the items gives the report's keys: every counted item's
// label, class and title, once each, on generated files read as bytes.
TEST(ExportsAsSql, ItemsGiveTheReportsKeys)
{
    ScratchDir dir;
    dir.write("budget.ark", varied_budget_file(9, 80000, 997));
    dir.write("bud2.ark", varied_budget_file(10, 40000, 991));
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"records", "--format", "sql", "--encoding", "raw", dir.file("budget.ark"),
                                   dir.file("bud2.ark")},
          std::vector<std::string>{"report", "--format", "sql", "--encoding", "raw", dir.prefix(), "1"}}) {
        ProgramRun run = run_program(ARK_INSPECT, words, dir.file("console"));
        ASSERT_EQ(run.status, 0) << run.console;
        load(dir, run.console);
    }
    std::vector<json> missing = query(dir,
        "SELECT count(*) AS n FROM (SELECT DISTINCT i.label, i.class, r.title FROM budget_items i "
        "JOIN budget_records r USING (file, record) WHERE i.counted = 1 "
        "EXCEPT SELECT label, class, title FROM report)");
    EXPECT_EQ(missing[0]["n"], 0);
    std::vector<json> counts = query(dir,
        "SELECT (SELECT count(*) FROM report) AS lines, (SELECT count(*) FROM (SELECT DISTINCT i.label, i.class, "
        "r.title FROM budget_items i JOIN budget_records r USING (file, record) WHERE i.counted = 1)) AS keys");
    EXPECT_GT(counts[0]["lines"], 50);
    EXPECT_EQ(counts[0]["lines"], counts[0]["keys"]);
}
// A POSIX name may hold any byte: one that is not UTF-8 reaches every
// export and the check's JSON as a UTF-8 text, and no two names share a
// text ("p\xFF" is neither "pÿ" nor a name spelt with a backslash and
// "xFF", nor that name in quotes).
TEST(ExportedPaths, StayDistinctAndUtf8)
{
    ScratchDir dir;
    const std::vector<std::string> names = {"p\xFF" "budget.ark", "p\xC3\xBF" "budget.ark", "p\\xFFbudget.ark",
                                            "\"p\\xFFbudget.ark\""};
    // The first is quoted, escaped; a name that begins with a quote is
    // quoted too, so that it cannot pass for a quoted one.
    const std::vector<std::string> texts = {"\"p\\xFFbudget.ark\"", names[1], names[2], "\"\\\"p\\\\xFFbudget.ark\\\"\""};
    for (const std::string& name : names)
        dir.write(name, "\r\n" + budget_record("T", {{"1", "c", "l"}}) + "\r\n");
    auto export_in_dir = [&](const std::string& format) {
        std::vector<std::string> words = {"-c", "cd \"$0\" && exec \"$@\"", dir.path.string(), ARK_INSPECT,
                                          "records", "--format", format, "--as", "budget"};
        words.insert(words.end(), names.begin(), names.end());
        ProgramRun run = run_program("/bin/sh", words, dir.file("console"));
        EXPECT_EQ(run.status, 0) << run.console;
        return run.console;
    };
    std::vector<std::string> from_json, from_csv;
    for (const json& line : json_lines(export_in_dir("json")))  // the parser refuses text that is not UTF-8
        if (line.contains("title"))
            from_json.push_back(line["file"]);
    EXPECT_EQ(from_json, texts);
    std::optional<std::vector<CsvRow>> rows = csv_rows(export_in_dir("csv"));
    ASSERT_TRUE(rows);
    for (std::size_t row = 1; row < rows->size(); ++row)
        from_csv.push_back((*rows)[row][0]);
    EXPECT_EQ(from_csv, texts);
    load(dir, export_in_dir("sql"));
    std::vector<json> stored = query(dir, "SELECT file FROM budget_records WHERE typeof(file) = 'text' ORDER BY rowid");
    ASSERT_EQ(stored.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(stored[i]["file"], texts[i]);
    std::vector<std::string> checked;
    for (const char* prefix : {"p\xFF", "p\xC3\xBF"}) {
        ProgramRun run = run_program(ARK_INSPECT, {"check", "--format", "json", "budget_summary", dir.file(prefix),
                                                   "/dev/null", "0"}, dir.file("console"));
        for (const json& line : json_lines(run.console))
            if (line["type"] == "file")
                checked.push_back(line["file"]);
    }
    EXPECT_EQ(checked, (std::vector<std::string>{"\"" + dir.path.string() + "/p\\xFFbudget.ark\"",
                                                 dir.file(names[1])}));
}
#endif

}  // namespace
