// ark_inspect's scripts for PostgreSQL, loaded into a real server with
// psql: every value stored as the file holds it, and a script that cannot
// be stored so stops before anything of it is kept.
#include <map>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "export_rows.h"
#include "fixtures.h"
#include "postgresql_server.h"
#include "run_program.h"

namespace {

using nlohmann::json;

// Writes the script that the ark_inspect command gives and loads it.
ProgramRun export_and_load(const ScratchDir& dir, const std::string& database, std::vector<std::string> words)
{
    ProgramRun exported = run_program(ARK_INSPECT, words, dir.file("console"));
    EXPECT_EQ(exported.status, 0) << exported.console.substr(0, 300);
    dir.write("script.sql", exported.console);
    return load_into_postgresql(database, dir.file("script.sql"));
}

std::int64_t count_of(const std::string& database, const std::string& table)
{
    std::vector<json> rows = postgresql_query(database, "SELECT count(*) AS n FROM " + table);
    return rows.empty() ? -1 : rows[0]["n"].get<std::int64_t>();
}

// Raw bytes go into BYTEA columns and come back as the file holds them:
// quotes, a backslash, CR LF, a zero byte, a C1 byte; offsets are
// BIGINT, and the report table is the program's report.
TEST(PostgresqlScripts, StoreEveryByteOfTheFiles)
{
    ScratchDir dir;
    const std::string title = "Caf\x82", odd_class = "q\"x\\y,z'", odd_label = std::string("a\0b\x9B", 4),
                      memo = "one\r\ntwo";
    dir.write("budget.ark", "\r\n" + budget_record(title, {{"1,250.00", "Rent", "May"}}) + "\r\n"
                                + budget_record("T", {{"12.5", odd_class, odd_label}}, memo) + "\r\n");
    dir.write("portfol.ark", "\r\n" + portfolio_record({{0, "O'Neil"}, {13, "Open"}}) + "\r\n");
    ProgramRun records = export_and_load(dir, "raw_bytes", {"records", "--sql", "postgresql", "--encoding", "raw",
                                                            dir.file("budget.ark"), dir.file("portfol.ark")});
    ASSERT_EQ(records.status, 0) << records.console;
    ProgramRun report = export_and_load(dir, "raw_bytes", {"report", "--sql", "postgresql", "--encoding", "raw",
                                                           dir.prefix(), "0"});
    ASSERT_EQ(report.status, 0) << report.console;

    std::vector<json> types = postgresql_query("raw_bytes",
        "SELECT table_name || '.' || column_name AS c, data_type AS t FROM information_schema.columns WHERE "
        "table_schema = current_schema() AND column_name IN ('title', 'label', 'byte_offset', 'amount', 'field_0')");
    std::map<std::string, std::string> type_of;
    for (const json& row : types)
        type_of[row["c"]] = row["t"];
    EXPECT_EQ(type_of, (std::map<std::string, std::string>{
                           {"budget_records.title", "bytea"}, {"budget_records.byte_offset", "bigint"},
                           {"budget_records.field_0", "bytea"}, {"budget_items.label", "bytea"},
                           {"budget_items.amount", "numeric"},
                           {"portfolio_records.byte_offset", "bigint"}, {"portfolio_records.field_0", "bytea"},
                           {"report.title", "bytea"}, {"report.label", "bytea"}}));

    std::vector<json> odd = postgresql_query("raw_bytes",
        "SELECT upper(encode(i.class, 'hex')) AS c, upper(encode(i.label, 'hex')) AS l, "
        "upper(encode(r.field_9, 'hex')) AS m, "
        "i.amount::text AS a FROM budget_items i JOIN budget_records r USING (file, record) WHERE i.amount_text = "
        "'12.5'::bytea");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0]["c"], hex_of(odd_class));
    EXPECT_EQ(odd[0]["l"], hex_of(odd_label));
    EXPECT_EQ(odd[0]["m"], hex_of(memo));
    EXPECT_EQ(odd[0]["a"], "12.50");
    EXPECT_EQ(postgresql_query("raw_bytes", "SELECT upper(encode(field_0, 'hex')) AS f FROM portfolio_records")[0]["f"],
              hex_of("O'Neil"));

    OutputRun program = run_for_output(BUDGET_SUMMARY, dir, {dir.prefix(), dir.file("out"), "0"});
    ASSERT_EQ(program.status, 0);
    std::vector<json> lines = postgresql_query("raw_bytes",
        "SELECT upper(encode(title, 'hex')) AS t, total_text FROM report ORDER BY line");
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> program_lines = lines_of(*program.output);
    ASSERT_EQ(program_lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string expected_title = program_lines[i].find("Caf") != std::string::npos ? title : "T";
        EXPECT_EQ(lines[i]["t"], hex_of(expected_title)) << i;
        EXPECT_NE(program_lines[i].find(lines[i]["total_text"].get<std::string>()), std::string::npos) << i;
    }
}

// A text PostgreSQL cannot hold (a zero byte, as the zero padding of a
// sector leaves at a file's end) stops the load with a message that says
// so, and nothing of the script is kept; raw bytes keep it. The SQLite
// script stops in PostgreSQL as well.
TEST(PostgresqlScripts, AZeroByteInATextStopsTheLoadBeforeAnythingIsKept)
{
    ScratchDir dir;
    std::string bytes = "\r\n" + budget_record("Home", {{"1", "c", "l"}}) + "\r\n" + fields({"", "Tail"});
    const std::size_t padding = 512 - bytes.size() % 512;
    bytes += std::string(padding, '\0');
    dir.write("budget.ark", bytes);
    ProgramRun text = export_and_load(dir, "zero_text", {"records", "--sql", "postgresql", dir.file("budget.ark")});
    EXPECT_NE(text.status, 0) << text.console;
    EXPECT_TRUE(says(text, "a text holds a zero byte, which a PostgreSQL text cannot hold")) << text.console;
    EXPECT_EQ(postgresql_query("zero_text", "SELECT 1 FROM information_schema.tables WHERE table_name LIKE 'budget%'")
                  .size(), 0u);
    ProgramRun raw = export_and_load(dir, "zero_raw", {"records", "--sql", "postgresql", "--encoding", "raw",
                                                       dir.file("budget.ark")});
    ASSERT_EQ(raw.status, 0) << raw.console;
    std::vector<json> tail = postgresql_query("zero_raw",
        "SELECT length(field_2) AS n FROM budget_records WHERE title = 'Tail'::bytea");
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0]["n"], padding);
    // The script for SQLite, given to PostgreSQL by mistake, stops too: its
    // bytes would otherwise be stored as a bit string's digits.
    ProgramRun sqlite = export_and_load(dir, "zero_sqlite", {"records", "--sql", "sqlite", dir.file("budget.ark")});
    EXPECT_NE(sqlite.status, 0) << sqlite.console;
    EXPECT_EQ(postgresql_query("zero_sqlite", "SELECT 1 FROM information_schema.tables WHERE table_name LIKE 'budget%'")
                  .size(), 0u);
}

// PostgreSQL would store bytes put into a text column as the text of
// their digits: a script whose texts are bytes stops at a table that an
// earlier script made with texts, and the rows stay as they were.
TEST(PostgresqlScripts, BytesNeverGoIntoATableOfTexts)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("Household", {{"1", "c", "l"}}) + "\r\n");
    ASSERT_EQ(export_and_load(dir, "mixed", {"records", "--sql", "postgresql", dir.file("budget.ark")}).status, 0);
    ProgramRun raw = export_and_load(dir, "mixed", {"records", "--sql", "postgresql", "--encoding", "raw",
                                                    dir.file("budget.ark")});
    EXPECT_NE(raw.status, 0) << raw.console;
    EXPECT_TRUE(says(raw, "the table budget_records holds the texts of the files as another type")) << raw.console;
    EXPECT_EQ(count_of("mixed", "budget_records"), 1);
    EXPECT_EQ(postgresql_query("mixed", "SELECT title FROM budget_records")[0]["title"], "Household");
}

// A script of a file the program refuses stores nothing, and one loaded a
// second time fails on the tables' keys, the first load kept as it was.
TEST(PostgresqlScripts, ARefusedFileOrASecondLoadKeepsNothing)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", "l"}}) + "\r\n"
                                + fields({"", "U", "", "", "", "", "", "x\ry"}) + "\r\n");
    // The script alone, without the findings on standard error.
    ProgramRun exported = run_program("/bin/sh", {"-c", "\"$0\" records --sql postgresql \"$1\" > \"$2\"", ARK_INSPECT,
                                                  dir.file("budget.ark"), dir.file("script.sql")}, dir.file("console"));
    EXPECT_EQ(exported.status, 1);
    ProgramRun loaded = load_into_postgresql("refused", dir.file("script.sql"));
    ASSERT_EQ(loaded.status, 0) << loaded.console << read_file(dir.file("script.sql"));
    EXPECT_EQ(postgresql_query("refused", "SELECT 1 FROM information_schema.tables WHERE table_name LIKE 'budget%'")
                  .size(), 0u);

    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", "l"}}) + "\r\n");
    ASSERT_EQ(export_and_load(dir, "twice", {"records", "--sql", "postgresql", dir.file("budget.ark")}).status, 0);
    ProgramRun again = load_into_postgresql("twice", dir.file("script.sql"));
    EXPECT_NE(again.status, 0);
    EXPECT_TRUE(says(again, "duplicate key value violates unique constraint")) << again.console;
    EXPECT_EQ(count_of("twice", "budget_records"), 1);
    EXPECT_EQ(count_of("twice", "budget_items"), 1);
}

// A total beyond single precision loads as NULL beside the report's
// asterisks.
TEST(PostgresqlScripts, AnOverflowedTotalIsNullBesideItsAsterisks)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"3e38", "c", "l"}, {"3e38", "c", "l"}}) + "\r\n");
    ProgramRun run = export_and_load(dir, "overflow", {"report", "--sql", "postgresql", dir.prefix(), "0"});
    ASSERT_EQ(run.status, 0) << run.console;
    std::vector<json> rows = postgresql_query("overflow", "SELECT total IS NULL AS none, total_text FROM report");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["none"], true);
    EXPECT_EQ(rows[0]["total_text"], std::string(39, '*'));
}

// A text of any number of line breaks loads, CR LF and all.
TEST(PostgresqlScripts, ATextOfManyLineBreaksLoads)
{
    ScratchDir dir;
    const std::string lines = numbered_lines(100000);
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", "l"}}, lines) + "\r\n");
    ProgramRun run = export_and_load(dir, "line_breaks", {"records", "--sql", "postgresql", dir.file("budget.ark")});
    ASSERT_EQ(run.status, 0) << run.console.substr(0, 300);
    std::vector<json> rows = postgresql_query("line_breaks",
        "SELECT upper(encode(convert_to(field_9, 'UTF8'), 'hex')) AS h FROM budget_records");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["h"] == hex_of(lines)) << "field 9 differs";
}

// Rows load in COPY blocks of a thousand at most: the tables hold every
// item the JSON export gives, texts and all (a tab, a backslash, a line
// of field 9 that is "\." alone), in every block and across their ends.
TEST(PostgresqlScripts, ManyRowsLoadAsTheJsonExportGivesThem)
{
    ScratchDir dir;
    const std::vector<json> items = write_many_texts(dir, 1500);
    ProgramRun run = export_and_load(dir, "many_rows", {"records", "--sql", "postgresql", dir.file("budget.ark")});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(postgresql_query("many_rows", "SELECT file, record, field, amount_text, class, label FROM budget_items "
                                            "ORDER BY record, field"),
              items);
    EXPECT_EQ(count_of("many_rows", "budget_records WHERE left(field_9, 5) = 'memo ' AND right(field_9, 9) = "
                                    "E'\\r\\n\\\\.\\r\\nend'"),
              1500);
}

// A script whose load fails (here at the guard against a table of the other
// type) stops there, even where psql is not asked to: past a COPY that
// failed to begin, psql would run the rows that follow as statements, and a
// text of the file could end the failed transaction and go on.
TEST(PostgresqlScripts, AFailedLoadRunsNoTextOfTheFile)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c; COMMIT; DROP TABLE victim; --", "l"}}) + "\r\n");
    ASSERT_EQ(export_and_load(dir, "hostile", {"records", "--sql", "postgresql", "--encoding", "raw",
                                              dir.file("budget.ark")}).status, 0);
    dir.write("victim.sql", "CREATE TABLE victim (kept INTEGER);\n");
    ASSERT_EQ(load_into_postgresql("hostile", dir.file("victim.sql")).status, 0);
    ProgramRun text = run_program(ARK_INSPECT, {"records", "--sql", "postgresql", dir.file("budget.ark")},
                                  dir.file("console"));
    ASSERT_EQ(text.status, 0);
    dir.write("text.sql", text.console);
    ProgramRun loaded = load_into_postgresql("hostile", dir.file("text.sql"), false);
    EXPECT_NE(loaded.status, 0) << loaded.console;
    EXPECT_EQ(count_of("hostile", "victim"), 0) << loaded.console;
    EXPECT_EQ(count_of("hostile", "budget_items"), 1);
}

}  // namespace
