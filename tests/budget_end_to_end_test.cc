// budget_summary run as a program on small data directories: exit status,
// report bytes, and silence on the console.
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

const std::string H = "\r\n";  // the opening CR and mark of an active first record

// Takes the texts in the order budget_record wants them, while report_line takes label, class,
// title, amount. In `rent` the class is therefore Rent and the label May, and its line begins with
// May.
std::string item_record(const std::string& title, const std::string& amount,
                        const std::string& class_text, const std::string& label)
{
    return budget_record(title, {{amount, class_text, label}});
}

struct BudgetCase {
    const char* name;
    std::optional<std::string> budget;  // none: no such file
    std::optional<std::string> bud2;
    const char* flag;
    // In the table 2 is a missing primary file, 4 a missing secondary one, 5 a bad opening, 6 a
    // line break after a wrong number of terminators and 12 a text too wide for its column.
    // Statuses 1 and 3 have tests of their own below.
    int status;
    // The exact bytes expected in the output file, on failure too: a label of 26 bytes overruns
    // its column of 25, so the run ends with 12 and the file holds that label alone. Not compared
    // where the status is 2.
    std::string report;
};

// gtest finds this through argument-dependent lookup, so it must stay in the namespace of
// BudgetCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const BudgetCase& c, std::ostream* out)
{
    *out << c.name;
}

OutputRun run_budget(const ScratchDir& dir, const std::vector<std::string>& arguments)
{
    return run_for_output(BUDGET_SUMMARY, dir, arguments);
}

// Each row gets its own directory with just the data files it names, so that no file of another
// row can hide a missing one. The report comes back inside the OutputRun and outlives `dir`.
OutputRun run_case(const BudgetCase& c)
{
    ScratchDir dir;
    // Tests presence, not length: the row with "" gets a file of zero bytes and expects 5, the row
    // with {} gets no file and expects 2.
    if (c.budget)
        dir.write("budget.ark", *c.budget);
    if (c.bud2)
        dir.write("bud2.ark", *c.bud2);
    return run_budget(dir, {dir.prefix(), dir.file("out"), c.flag});
}

// Must stay above the table: namespace-scope objects of one file that need run-time initialisation
// are set up in order of definition, and the rows copy these strings. The comma in the amount is
// dropped on reading, so two such records merge to 2500.00.
const std::string rent = item_record("Home", "1,250.00", "Rent", "May");
const std::string rent_line = report_line("May", "Rent", "Home", "1250.00");
const std::string food = item_record("Week 1", "-12", "Food", "Cash");
const std::string food_line = report_line("Cash", "Food", "Week 1", "-12.00");

// Two distinct items: the second goes below the first, and a child's line
// comes before its parent's.
const BudgetCase cases[] = {
    {"worked example merges equal items", H + rent + "\r\n" + rent + "\r\n", {}, "0", 0,
     report_line("May", "Rent", "Home", "2500.00")},
    {"empty tree gives an empty report", H, {}, "0", 0, ""},
    {"two distinct items, child first", H + rent + "\r\n" + food + "\r\n", {}, "0", 0,
     food_line + rent_line},
    {"file may end after the last terminator", H + rent, {}, "0", 0, rent_line},
    {"item without its label terminator is dropped", H + rent.substr(0, rent.size() - 1), {},
     "0", 0, ""},

    {"empty file", "", {}, "0", 5, ""},
    {"begins with LF", "\n" + rent, {}, "0", 5, ""},
    {"CR followed by another byte", "\rX" + rent, {}, "0", 5, ""},
    {"CR alone", "\r", {}, "0", 5, ""},
    {"CR and 0x01 excludes the first record", "\r\x01" + rent + "\r\n" + food, {}, "0", 0,
     food_line},

    {"0x01 mark excludes the record behind it", H + rent + "\r\x01" + food + "\r\n", {}, "0", 0,
     rent_line},
    {"excluded record is still validated", "\r\x01" + fields(std::vector<std::string>(13)) + "\r\n",
     {}, "0", 6, ""},
    {"field 9 over three lines is one record",
     H + budget_record("Home", {{"5", "Rent", "May"}}, "one\r\ntwo\r\nthree") + "\r\n", {}, "0", 0,
     report_line("May", "Rent", "Home", "5.00")},
    {"0x01 in field 9 excludes the rest of the record only",
     H + budget_record("Home", {{"5", "Rent", "May"}}, "a\x01z") + "\r\n" + food + "\r\n", {}, "0",
     0, food_line},
    {"CR without a mark does not start a new record",
     H + rent + "\r" + fields({"7", "Gas", "", "June"}) + "\r\n", {}, "0", 0,
     report_line("June", "Gas", "Home", "7.00") + rent_line},
    {"records of 0, 4, 8 and 12 fields hold no items",
     H + "\n" + fields(std::vector<std::string>(4)) + "\r\n" + fields(std::vector<std::string>(8))
         + "\r\n" + fields(std::vector<std::string>(12)) + "\r\n\r\n",
     {}, "0", 0, ""},

    {"labels beginning with Not are not counted",
     H + budget_record("T", {{"1", "c", "Nothing"}, {"2", "c", "Notes"}, {"3", "c", "not"},
                             {"4", "c", "No"}, {"5", "c", "Not"}}) + "\r\n",
     {}, "0", 0, report_line("No", "c", "T", "4.00") + report_line("not", "c", "T", "3.00")},
    {"items of one record share its title",
     H + budget_record("Home", {{"1", "Rent", "May"}, {"2.5", "Rent", "May"}}) + "\r\n", {}, "0", 0,
     report_line("May", "Rent", "Home", "3.50")},
    {"letter case makes different items",
     H + item_record("T", "1", "c", "rent") + "\r\n" + item_record("T", "2", "c", "Rent") + "\r\n",
     {}, "0", 0, report_line("Rent", "c", "T", "2.00") + report_line("rent", "c", "T", "1.00")},
    {"equal hashes are told apart by the texts",
     H + item_record("T", "1", "c", "Fz") + "\r\n" + item_record("T", "2", "c", "Gz") + "\r\n", {},
     "0", 0, report_line("Gz", "c", "T", "2.00") + report_line("Fz", "c", "T", "1.00")},
    {"empty texts and amounts", H + item_record("", "", "", "") + "\r\n", {}, "0", 0,
     report_line("", "", "", "0.00")},
    {"letters as amount still reach the tree", H + item_record("T", "abc", "c", "l") + "\r\n", {},
     "0", 0, report_line("l", "c", "T", "0.00")},
    {"small negative total", H + item_record("T", "-0.5", "c", "l") + "\r\n", {}, "0", 0,
     report_line("l", "c", "T", "-0.50")},
    {"wide total widens the line", H + item_record("T", "12345678901", "c", "l") + "\r\n", {}, "0",
     0, report_line("l", "c", "T", "12345678848.00")},
    {"overflowed total is asterisks",
     H + item_record("T", "3e38", "c", "l") + "\r\n" + item_record("T", "3e38", "c", "l") + "\r\n",
     {}, "0", 0, report_line("l", "c", "T", std::string(39, '*'))},
    {"zero bytes in texts are written and counted",
     H + item_record(std::string("t\0t", 3), "1", "c", std::string("a\0b", 3)) + "\r\n", {}, "0", 0,
     report_line(std::string("a\0b", 3), "c", std::string("t\0t", 3), "1.00")},
    {"bytes are written as they stand", H + item_record("\x1A\xFF", "1", "\x80", "\x7F") + "\r\n",
     {}, "0", 0, report_line("\x7F", "\x80", "\x1A\xFF", "1.00")},

    {"label of 25 bytes fills its column", H + item_record("T", "1", "c", std::string(25, 'L')) + "\r\n",
     {}, "0", 0, report_line(std::string(25, 'L'), "c", "T", "1.00")},
    {"label of 26 bytes", H + item_record("T", "1", "c", std::string(26, 'L')) + "\r\n", {}, "0", 12,
     std::string(26, 'L')},
    {"class of 21 bytes", H + item_record("T", "1", std::string(21, 'C'), "l") + "\r\n", {}, "0", 12,
     "l" + std::string(24, ' ') + std::string(21, 'C')},
    {"title of 26 bytes",
     H + rent + "\r\n" + item_record(std::string(26, 'T'), "1", "c", "l") + "\r\n", {}, "0", 12,
     "l" + std::string(24, ' ') + "c" + std::string(19, ' ') + std::string(26, 'T')},

    {"primary file missing", {}, {}, "0", 2, ""},
    {"secondary file missing", H + rent + "\r\n", {}, "1", 4, ""},
    {"flag 0 reads the primary file only", H + rent + "\r\n", H + food + "\r\n", "0", 0, rent_line},
    {"flag 10 counts as 1", H + rent + "\r\n", H + food + "\r\n", "10", 0, food_line + rent_line},
    {"flag 1x counts as 1", H + rent + "\r\n", H + food + "\r\n", "1x", 0, food_line + rent_line},
    {"flag x1 does not", H + rent + "\r\n", H + food + "\r\n", "x1", 0, rent_line},
    {"items of both files merge", H + rent + "\r\n", H + rent + "\r\n", "1", 0,
     report_line("May", "Rent", "Home", "2500.00")},
    {"secondary file's first record excluded", H + rent + "\r\n",
     "\r\x01" + food + "\r\n" + rent + "\r\n", "1", 0, report_line("May", "Rent", "Home", "2500.00")},
    {"secondary file with a bad header", H + rent + "\r\n", "\n", "1", 5, ""},
    {"secondary file with a bad line", H + rent + "\r\n", H + fields({"x"}) + "\r\n", "1", 6, ""},
};

class BudgetCases : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetCases, GiveStatusAndReport)
{
    const BudgetCase& c = GetParam();
    OutputRun run = run_case(c);
    EXPECT_EQ(run.status, c.status);
    // Status 2 comes before the output is created, so the row ends here with nothing to compare.
    // Rows with 4, 5, 6 or 12 go on and need a file, even an empty one.
    if (c.status == 2) {
        EXPECT_FALSE(run.output) << "no output file before the data file is open";
        return;
    }
    ASSERT_TRUE(run.output) << "the output file must exist";
    EXPECT_EQ(*run.output, c.report) << "expected:\n" << hex_dump(c.report) << "\nactual:\n"
                                     << hex_dump(*run.output);
}

// The row names hold spaces and commas, which gtest does not accept in a test name, so case_name
// has to supply names that it does.
INSTANTIATE_TEST_SUITE_P(Table, BudgetCases, ::testing::ValuesIn(cases), case_name<BudgetCase>);

// A line break may end a record only after 0, 4, 8, 12, 16 ... terminators;
// inside field 9 (after 9) it is content.
TEST(BudgetLineBreaks, AreCheckedAgainstTheFieldCount)
{
    for (int count = 0; count <= 21; ++count) {
        for (const char* line_break : {"\r\n", "\n", "\x01"}) {
            ScratchDir dir;
            dir.write("budget.ark", H + fields(std::vector<std::string>(count)) + line_break);
            OutputRun run = run_budget(dir, {dir.prefix(), dir.file("out"), "0"});
            // The remainder admits 0, 4, 8, 12, 16 and 20, and the second test admits 9; the other
            // fifteen counts up to 21 must give 6. Ten terminators fail, for example, because 10 %
            // 4 is 2.
            bool allowed = count % 4 == 0 || count == 9;
            EXPECT_EQ(run.status, allowed ? 0 : 6) << count << " terminators";
        }
    }
}

TEST(BudgetArguments, MustBeExactlyThree)
{
    ScratchDir dir;
    dir.write("budget.ark", H + rent + "\r\n");
    const std::vector<std::vector<std::string>> wrong{
        {}, {dir.prefix()}, {dir.prefix(), dir.file("out")},
        {dir.prefix(), dir.file("out"), "0", "extra"}};
    for (const auto& arguments : wrong) {
        OutputRun run = run_budget(dir, arguments);
        EXPECT_EQ(run.status, 1) << arguments.size() << " arguments";
        // Holds for the rows of two and four words as well, which do name an output path: the
        // count has to be checked before that file is created.
        EXPECT_FALSE(run.output);
    }
}

TEST(BudgetPaths, PrefixIsJoinedToTheFileNameAsItStands)
{
    ScratchDir dir;
    // The prefix ends in x_ and not in a slash, so the program reaches x_budget.ark only if it
    // appends the file name with nothing between. The directory name of 120 bytes also makes the
    // path too long for a small fixed buffer.
    std::string deep = dir.file(std::string(120, 'd'));
    std::filesystem::create_directories(deep);
    // The temporary stream is destroyed, and so flushed and closed, at the end of this statement,
    // before the program runs. Binary mode keeps CR and LF as they stand.
    std::ofstream(deep + "/x_budget.ark", std::ios::binary) << H + rent + "\r\n";
    OutputRun run = run_budget(dir, {deep + "/x_", dir.file("out"), "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, rent_line);
}

TEST(BudgetPaths, OutputThatCannotBeCreated)
{
    ScratchDir dir;
    // The primary file must open, or the run would end with 2 before it reached the output path.
    dir.write("budget.ark", H + rent + "\r\n");
    ProgramRun run = run_program(BUDGET_SUMMARY, {dir.prefix(), dir.file("no/such/out"), "0"},
                                 dir.file("console"));
    EXPECT_EQ(run.status, 3);
    run = run_program(BUDGET_SUMMARY, {dir.prefix(), dir.path.string(), "0"}, dir.file("console"));
    EXPECT_EQ(run.status, 3);
}

TEST(BudgetPaths, DirectoriesAreNoDataFiles)
{
    ScratchDir dir;
    // On POSIX systems a directory can be opened for reading without an error, so a failed open
    // alone is not enough to give status 2 here.
    std::filesystem::create_directory(dir.file("budget.ark"));
    EXPECT_EQ(run_budget(dir, {dir.prefix(), dir.file("out"), "0"}).status, 2);
    std::filesystem::remove(dir.file("budget.ark"));
    dir.write("budget.ark", H + rent + "\r\n");
    std::filesystem::create_directory(dir.file("bud2.ark"));
    OutputRun run = run_budget(dir, {dir.prefix(), dir.file("out"), "1"});
    EXPECT_EQ(run.status, 4);
    // Empty but present: the output is created after the primary file is opened and before the
    // secondary is, so ending with 4 leaves it without content.
    EXPECT_EQ(run.output, "");
}

// The output path is the very name of the secondary file, which does not exist at the start. The
// program creates it as its output before it turns to the secondary file, so a plain open would
// then find an empty file, whose missing header means 5. The status must be 4, as if the file were
// not there.
TEST(BudgetOutput, SecondaryFileCreatedAsTheOutputIsMissing)
{
    ScratchDir dir;
    dir.write("budget.ark", H + rent + "\r\n");
    ProgramRun run = run_program(BUDGET_SUMMARY, {dir.prefix(), dir.file("bud2.ark"), "1"},
                                 dir.file("console"));
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(read_file(dir.file("bud2.ark")), "");
}

}  // namespace
