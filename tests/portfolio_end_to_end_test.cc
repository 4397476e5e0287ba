// portfolio_list run as a program on small data directories: exit status,
// listing bytes, and silence on the console.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

// Each row of the table puts up to two data files into a fresh directory, runs portfolio_list
// there and compares the exit status and the bytes of the output file. Rows build their input
// mainly with portfolio_record and their expected text mainly with listing_line, so both sides
// depend on the shared fixtures. Separate tests then cover what a row cannot express: wrong
// argument counts, directories in place of data files, and an output path that is the missing
// secondary file. Tests share only the constant texts built ahead of the table.
struct PortfolioCase {
    const char* name;
    std::optional<std::string> portfol;  // none: no such file
    // In a row, {} means the file is not created, while "" creates an empty one; the two lead to
    // different statuses.
    std::optional<std::string> port2;
    // Kept as text and passed on unchanged, so that a row can try a flag such as 1x.
    const char* flag;
    int status;
    // Not compared when status is 2, because that run must leave no output file.
    std::string listing;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PortfolioCase; without it a failing row would be printed as raw bytes.
void PrintTo(const PortfolioCase& c, std::ostream* out)
{
    *out << c.name;
}

OutputRun run_portfolio(const ScratchDir& dir, const std::vector<std::string>& arguments)
{
    return run_for_output(PORTFOLIO_LIST, dir, arguments);
}

using Fields = std::vector<std::pair<int, std::string>>;

// Distinct texts show up a swapped column. Fields 1, 13 and 22 are filled although no column lists
// them, and "Open" begins with neither H nor I, so the record is listed.
const Fields full{{0, "0123456789"}, {1, "one"}, {2, "two"}, {3, "three"}, {4, "four"},
                  {5, "five"}, {13, "Open"}, {14, "Y"}, {17, "seventeen"}, {18, "eighteen"},
                  {19, "nineteen"}, {22, "last"}};
// These strings must stay above the table: its rows copy them during start-up, and objects in one
// source file are initialised in order of definition.
const std::string record = portfolio_record(full);
const std::string line = listing_line(full);
const std::string other = portfolio_record({{0, "other"}});
const std::string other_line = listing_line({{0, "other"}});

// Field 0 is fixed, so only the text of field 13 decides whether the line for "a" appears.
std::string with_field_13(const std::string& text)
{
    return "\r\n" + portfolio_record({{0, "a"}, {13, text}}) + "\r\n";
}

// A line is 100 bytes plus CR LF: in the row of long fields, 10 + 12 + 8 + 30 + 2 + 30 + 8 = 100.
// In the row of 22 fields, the f texts fill fields 0 to 21, x from the next line becomes field 22,
// and y and z are dropped. The zero-byte row gives the length 5 explicitly, since a string built
// from the bare literal would end at "ab".
const PortfolioCase cases[] = {
    {"record of empty fields is 100 spaces", "\r\n" + portfolio_record({}) + "\r\n", {}, "0", 0,
     std::string(100, ' ') + "\r\n"},
    {"nine columns of a record", "\r\n" + record + "\r\n", {}, "0", 0, line},
    {"long fields are cut to their columns",
     "\r\n" + portfolio_record({{0, "ABCDEFGHIJK"}, {3, "123456789"}, {14, "xyz"}, {19, "abcdefghij"}})
         + "\r\n",
     {}, "0", 0, "ABCDEFGHIJ" + std::string(12, ' ') + "12345678" + std::string(30 + 0, ' ')
                     + "xy" + std::string(30, ' ') + "abcdefgh\r\n"},
    {"field 14 of one byte", "\r\n" + portfolio_record({{14, "x"}}) + "\r\n", {}, "0", 0,
     listing_line({{14, "x"}})},
    {"field 13 beginning with H is not listed", with_field_13("Held"), {}, "0", 0, ""},
    {"field 13 beginning with I is not listed", with_field_13("I"), {}, "0", 0, ""},
    {"field 13 beginning with h is listed", with_field_13("held"), {}, "0", 0,
     listing_line({{0, "a"}})},
    {"empty field 13 is listed", with_field_13(""), {}, "0", 0, listing_line({{0, "a"}})},
    {"empty field 13 right after a held record is listed",
     "\r\n" + portfolio_record({{0, "FIRST"}, {13, "Hold"}}) + "\r\n" + portfolio_record({{0, "SECOND"}}) + "\r\n",
     {}, "0", 0, listing_line({{0, "SECOND"}})},
    {"complete record at the end without CR", "\r\n" + record, {}, "0", 0, line},
    {"incomplete record at the end", "\r\n" + record.substr(0, record.size() - 1), {}, "0", 0, ""},
    {"CR mark 0x01 excludes the record", "\r\x01" + record + "\r\n" + other + "\r\n", {}, "0", 0,
     other_line},
    {"0x01 inside a field excludes the record",
     "\r\n" + portfolio_record({{7, "a\x01z"}}) + "\r\n" + other + "\r\n", {}, "0", 0, other_line},
    {"LF is ignored wherever it stands",
     "\r" + portfolio_record({{0, "a\nb"}}) + "\r" + other + "\n\n\r", {}, "0", 0,
     listing_line({{0, "ab"}}) + other_line},
    {"CR inside a record is dropped, the record goes on",
     "\r\n" + fields(std::vector<std::string>{"a\rb", "", "c"}) + "\r\n"
         + fields(std::vector<std::string>(20)) + "\r\n",
     {}, "0", 0, listing_line({{0, "ab"}, {2, "c"}})},
    {"a CR inside the record after a held one is dropped, and the record listed",
     "\r\n" + portfolio_record({{0, "FIRST"}, {13, "Hold"}}) + "\r\n"
         + portfolio_record({{0, "SECOND"}, {2, "AB\rCD"}, {13, "X"}}) + "\r\n",
     {}, "0", 0, listing_line({{0, "SECOND"}, {2, "ABCD"}})},
    {"22 fields and the next line's first field make a record",
     "\r\n" + fields(std::vector<std::string>(22, "f")) + "\r\n" + fields({"x", "y", "z"}) + "\r\n"
         + other + "\r\n",
     {}, "0", 0,
     listing_line({{0, "f"}, {2, "f"}, {3, "f"}, {4, "f"}, {5, "f"}, {14, "f"}, {17, "f"},
                   {18, "f"}, {19, "f"}})
         + other_line},
    {"fields after the 23rd are dropped", "\r\n" + record + fields({"extra", "more"}) + "\r\n" + other,
     {}, "0", 0, line + other_line},
    {"zero byte ends a column", "\r\n" + portfolio_record({{0, std::string("ab\0cd", 5)}}) + "\r\n",
     {}, "0", 0, listing_line({{0, "ab"}})},
    {"0x1A and 0xFF are ordinary bytes", "\r\n" + portfolio_record({{2, "\x1A\xFF"}}) + "\r\n", {},
     "0", 0, listing_line({{2, "\x1A\xFF"}})},
    {"bytes before the first CR are dropped", "junk\x1Emore" + fields({"x"}) + "\r\n" + record, {},
     "0", 0, line},
    {"file without CR lists nothing", record, {}, "0", 0, ""},
    {"empty file", "", {}, "0", 0, ""},

    {"primary file missing", {}, {}, "0", 2, ""},
    {"secondary file missing after the primary lines", "\r\n" + record, {}, "1", 4, line},
    {"secondary file follows the primary", "\r\n" + record, "\r\n" + other, "1", 0,
     line + other_line},
    {"flag 0 lists the primary file only", "\r\n" + record, "\r\n" + other, "0", 0, line},
    {"flag 1x counts as 1", "\r\n" + record, "\r\n" + other, "1x", 0, line + other_line},
};

class PortfolioCases : public ::testing::TestWithParam<PortfolioCase> {};

TEST_P(PortfolioCases, GiveStatusAndListing)
{
    const PortfolioCase& c = GetParam();
    ScratchDir dir;
    // A file is written only if the row has a value for it, since a missing file is itself a case.
    if (c.portfol)
        dir.write("portfol.ark", *c.portfol);
    if (c.port2)
        dir.write("port2.ark", *c.port2);
    OutputRun run = run_portfolio(dir, {dir.prefix(), dir.file("out"), c.flag});
    EXPECT_EQ(run.status, c.status);
    // Status 2 ends the check here, as there is no output to dereference. Status 4 goes on: the
    // primary file's lines must still be in the output.
    if (c.status == 2) {
        EXPECT_FALSE(run.output) << "no output file before the data file is open";
        return;
    }
    ASSERT_TRUE(run.output) << "the output file must exist";
    // The dumps make differences in CR, trailing spaces and control bytes visible.
    EXPECT_EQ(*run.output, c.listing) << "expected:\n" << hex_dump(c.listing) << "\nactual:\n"
                                      << hex_dump(*run.output);
}

// GoogleTest needs the names that case_name returns to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Table, PortfolioCases, ::testing::ValuesIn(cases),
                         case_name<PortfolioCase>);

TEST(PortfolioArguments, AreCheckedBeforeAnyFileIsOpened)
{
    // The directory stays empty on purpose: had a run got as far as opening the primary file, it
    // would end with 2 instead of 1.
    ScratchDir dir;
    // None, two and four arguments, around the three that are right.
    const std::vector<std::vector<std::string>> wrong{
        {}, {dir.prefix(), dir.file("out")}, {dir.prefix(), dir.file("out"), "0", "extra"}};
    for (const auto& arguments : wrong) {
        OutputRun run = run_portfolio(dir, arguments);
        EXPECT_EQ(run.status, 1) << arguments.size() << " arguments";
        EXPECT_FALSE(run.output);
    }
}

TEST(PortfolioPaths, DirectoriesAreNoDataFiles)
{
    ScratchDir dir;
    // The name exists but is a directory, and must give the same status as a missing primary file.
    std::filesystem::create_directory(dir.file("portfol.ark"));
    EXPECT_EQ(run_portfolio(dir, {dir.prefix(), dir.file("out"), "0"}).status, 2);
    std::filesystem::remove(dir.file("portfol.ark"));
    dir.write("portfol.ark", "\r\n" + record);
    std::filesystem::create_directory(dir.file("port2.ark"));
    // Flag 1 is needed here, because with 0 the secondary file is not listed.
    OutputRun run = run_portfolio(dir, {dir.prefix(), dir.file("out"), "1"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.output, line);
}

TEST(PortfolioOutput, SecondaryFileCreatedAsTheOutputIsMissing)
{
    ScratchDir dir;
    dir.write("portfol.ark", "\r\n" + record);
    // Run directly, because the listing goes to port2.ark and is read back from there. That file
    // does not exist when the program starts.
    ProgramRun run = run_program(PORTFOLIO_LIST, {dir.prefix(), dir.file("port2.ark"), "1"},
                                 dir.file("console"));
    // Creating the output under the secondary file's name must not make that file count as
    // present: the status is that of a missing one, and the primary line stands once.
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(read_file(dir.file("port2.ark")), line);
}

}  // namespace
