// ark_inspect run as a program: what check says for each kind of failure
// and for what a status 0 silently leaves out, what records shows in each
// format and code page, and how bad command lines are met.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "check_findings.h"
#include "fixtures.h"
#include "run_program.h"

namespace {

const std::string H = "\r\n";
const std::string rent = budget_record("Home", {{"1,250.00", "Rent", "May"}}) + "\r\n";  // 37 bytes

// What check finds is stated as places, severities and codes, read from
// its JSON; the words of a finding are pinned once, in the first case of
// its code ("prose"), so that they can be reworded in one place.
struct CheckCase {
    const char* name;
    // Also decides the names of the files written: budget.ark and bud2.ark for budget_summary,
    // portfol.ark and port2.ark for any other value.
    const char* program;
    // An empty string is not the same as none: {} leaves the file out and leads to missing-file,
    // while "" makes a file of no bytes, which a budget run meets as a bad header.
    std::optional<std::string> primary, secondary;  // none: no such file
    std::vector<std::string> arguments;             // "P" stands for the prefix, "O" for the output
    // The severity of a finding does not settle this: a portfolio file with LF line ends gives an
    // error finding and still status 0, because the run itself would end well.
    int status;
    // Findings beyond these do not fail a row; what must not appear has to be named in absent.
    // Paths are written with "P" here, never with the real directory.
    std::vector<std::string> findings;              // each must be found, as check_findings gives them
    std::vector<std::string> mentions = {};         // each must stand in a finding's summary, notes or help
    // These are compared exactly as written, without putting the real prefix in, so a text with
    // "P/" in it would match a place but not the words of a finding.
    std::vector<std::string> absent = {};           // none may stand in a finding, its place or its words
    // A row that gives any of these costs a second start of the program, in its plain format.
    std::vector<std::string> prose = {};            // each must stand in what check prints for people
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failing row
// would be shown as the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* out)
{
    *out << c.name;
}

// Puts the real directory in wherever "P/" stands. The prefix must end with its separator, since
// the slash of "P/" is replaced too: with "/tmp/a/", "P/none/out" becomes "/tmp/a/none/out". A
// text without "P/" comes back unchanged.
std::string with_prefix(std::string text, const std::string& prefix)
{
    // The search starts from the beginning after each replacement, so the prefix must not itself
    // contain "P/", or the loop would never end.
    for (std::size_t at; (at = text.find("P/")) != std::string::npos;)
        text.replace(at, 2, prefix);
    return text;
}

// Places are line:column counted in bytes from 1. In "label too wide" the record starts at offset
// 2, and 13 bytes come before its first amount: 12 terminators and the title "T". The amount is
// thus at offset 15, or 2:14, and the finding points there, at the item's start. For "Notary" the
// place is the label itself, 5 bytes further on, 2:19. A cut-off is placed one past the last byte:
// 2 + 16 bytes end at offset 17, which gives 2:17 for offset 18.
const CheckCase check_cases[] = {
    {"clean directory gives a summary alone", "budget_summary", H + rent, H + rent, {"P/", "O", "1"}, 0, {}, {},
     {": warning [", ": error ["},
     {"P/budget.ark: 1 record (0 excluded by their mark), 1 item counted, 0 not counted\n",
      "report: 1 distinct item, 1 line\n", "budget_summary: status 0: everything was written\n"}},
    {"too few arguments", "budget_summary", H + rent, {}, {"P/", "O"}, 1, {"budget_summary: error [argument-count]"},
     {}, {},
     {"budget_summary: error: it takes exactly three arguments, PREFIX OUTPUT FLAG: 2 were given [argument-count]\n",
      "status 1: not exactly three arguments"}},
    {"prefix without its separator", "budget_summary", H + rent, {}, {"P", "O", "0"}, 2,
     {"Pbudget.ark: error [missing-file]"}, {}, {},
     {"budget.ark: error: no such file [missing-file]\n", "names a directory, but has no separator at its end",
      "  help: end it with one: \"P/\"\n"}},
    {"only the secondary file", "budget_summary", {}, H + rent, {"P/", "O", "0"}, 2,
     {"P/budget.ark: error [missing-file]"}, {"\"bud2.ark\" is there"}, {"[secondary-not-read]"}},
    {"prefix in a directory that does not exist", "portfolio_list", {}, {}, {"P/none/deeper/", "O", "0"}, 2,
     {"P/none/deeper/portfol.ark: error [missing-file]"}, {"\"P/none\" does not exist"}},
    {"missing directory right under the root", "budget_summary", {}, {}, {"/no-such-ark-directory/", "O", "0"}, 2,
     {"/no-such-ark-directory/budget.ark: error [missing-file]"}, {"\"/no-such-ark-directory\" does not exist"}},
    {"secondary file that is the output", "budget_summary", H + rent, {}, {"P/", "P/bud2.ark", "1"}, 4,
     {"P/bud2.ark: error [output-is-data-file]"}, {}, {},
     {"P/bud2.ark: error: the secondary file is the output file itself [output-is-data-file]\n"
      "  note: the run makes the output empty before it reads the secondary file\n"}},
    {"output that is a directory", "portfolio_list", H, {}, {"P/", "P/", "0"}, 3,
     {"portfolio_list: error [output-not-made]"}, {}, {},
     {"portfolio_list: error: the output \"P/\" is a directory [output-not-made]\n"
      "  help: name a file in it, such as \"P/report.txt\"\n"}},
    {"secondary file missing", "budget_summary", H + rent, {}, {"P/", "O", "1"}, 4, {"P/bud2.ark: error [missing-file]"}},
    {"output directory missing", "portfolio_list", H, {}, {"P/", "P/none/out", "0"}, 3,
     {"portfolio_list: error [output-not-made]"}, {"\"P/none\" does not exist", "mkdir -p P/none"}},
    {"output that is a data file", "budget_summary", H + rent, H + rent, {"P/", "P/bud2.ark", "0"}, 3,
     {"budget_summary: error [output-is-data-file]"}, {"\"P/bud2.ark\""}},
    {"byte-order mark", "budget_summary", "\xEF\xBB\xBF" + H + rent, {}, {"P/", "O", "0"}, 5,
     {"P/budget.ark:1:1: error [byte-order-mark]"}, {}, {},
     {"P/budget.ark:1:1: error: the file begins with a UTF-8 byte-order mark [byte-order-mark]\n",
      "begins with EF BB BF 0D 0A", "  help: tail -c +4 P/budget.ark > fixed.ark"}},
    {"LF line ends", "budget_summary", H + rent, "\n" + rent, {"P/", "O", "1"}, 5,
     {"P/bud2.ark:1:1: error [lf-line-ends]"}, {}, {},
     {"P/bud2.ark:1:1: error: the line ends look converted to LF: the file begins with LF [lf-line-ends]\n",
      "  help: ark_inspect repair P/ NEW_DIRECTORY puts the CRs back\n"}},
    {"CR line ends", "budget_summary", "\rX" + rent, {}, {"P/", "O", "0"}, 5, {"P/budget.ark:1:1: error [bad-header]"},
     {}, {},
     {"P/budget.ark:1:1: error: the byte after the file's first CR is neither LF nor 0x01 [bad-header]\n",
      "CR alone"}},
    {"CR CR and a field byte are no doubled CR", "budget_summary", "\r\rx" + rent, {}, {"P/", "O", "0"}, 5,
     {"P/budget.ark:1:1: error [bad-header]"},
     {"it begins with 0D 0D 78 1E 48 6F 6D 65 1E 1E 1E 1E 1E 1E 1E 1E (hex)"}, {"[doubled-cr]"}},
    {"empty budget file", "budget_summary", "", {}, {"P/", "O", "0"}, 5, {"P/budget.ark:1:1: error [bad-header]"},
     {"the file is empty"}},
    {"line break in field 5", "budget_summary", H + rent + "\n" + fields({"", "T", "", "", "", "x"}) + "\rmore",
     {}, {"P/", "O", "0"}, 6, {"P/budget.ark:4:9: error [line-break-in-field]"}, {}, {},
     {"P/budget.ark:4:9: error: CR in field 6 of record 3, where no line break may stand [line-break-in-field]\n"
      "  note: record 3 has its mark at byte offset 39; the CR at byte offset 48 comes after 6 field terminators\n"}},
    {"label too wide", "budget_summary", H + budget_record("T", {{"1", "c", std::string(26, 'L')}}) + "\r\n", {},
     {"P/", "O", "0"}, 12, {"P/budget.ark:2:14: error [text-too-wide]"}, {}, {},
     {"P/budget.ark:2:14: error: the label is 26 bytes wide, and its column 25 bytes [text-too-wide]\n"
      "  note: record 1, field 15: the label \"LLLLLLLLLLLLLLLLLLLLLLLLLL\" of the item first read here, at byte "
      "offset 15\n  note: the run stops at report line 1"}},
    {"title too wide in the secondary file", "budget_summary", H + rent,
     H + budget_record("T", {{"1", "c", "l"}}) + "\r\n" + budget_record(std::string(26, 'T'), {{"2", "c", "l"}}) + "\r\n",
     {"P/", "O", "1"}, 12, {"P/bud2.ark:3:39: error [text-too-wide]"},
     {"record 2, field 1: the title \"TTTTTTTTTTTTTTTTTTTTTTTTTT\""}},
    {"flag yes", "budget_summary", H + rent, H + rent, {"P/", "O", "yes"}, 0,
     {"budget_summary: warning [flag]", "P/bud2.ark: note [secondary-not-read]"}, {}, {},
     {"the flag \"yes\" is read as 0 [flag]\n",
      "P/bud2.ark: note: this secondary file exists but is not read [secondary-not-read]\n"}},
    {"flag with a blank first", "budget_summary", H + rent, {}, {"P/", "O", " 1"}, 0, {"budget_summary: warning [flag]"},
     {"\" 1\" is read as 0"}},
    {"flag 1x", "budget_summary", H + rent, H + rent, {"P/", "O", "1x"}, 0, {"budget_summary: warning [flag]"},
     {"\"1x\" is read as 1"}, {"[secondary-not-read]"}},
    {"labels beginning with Not", "budget_summary",
     H + budget_record("T", {{"1", "c", "Notary"}, {"2", "c", "Not paid"}, {"3", "c", "Not"}}) + "\r\n", {},
     {"P/", "O", "0"}, 0, {"P/budget.ark:2:19: note [not-label]"}, {"\"Notary\""},
     {"the label \"Not paid\"", "the label \"Not\" "},
     {"the label \"Notary\" begins with \"Not\": its item is not counted [not-label]\n", "0 items counted, 3 not counted"}},
    {"amounts that do not read in full", "budget_summary",
     H + budget_record("T", {{"$12.00", "c", "a"}, {"1.250,00", "c", "b"}, {"1,250.00", "c", "c"}, {"12 ", "c", "d"}})
         + "\r\n",
     {}, {"P/", "O", "0"}, 0, {"P/budget.ark:2:14: warning [amount-text]", "P/budget.ark:2:26: warning [amount-text]"},
     {}, {"\"1,250.00\"", "\"12 \""},
     {"the amount \"$12.00\" reads as 0.00 [amount-text]\n  note: in record 1\n  note: it does not begin with a number\n",
      "the amount \"1.250,00\" reads as 1.25 [amount-text]\n  note: in record 1\n  note: a comma is left out wherever "
      "it stands"}},
    {"a first group of four digits before a comma", "budget_summary",
     H + budget_record("T", {{"1234,567", "c", "a"}, {"123,456", "c", "b"}}) + "\r\n", {}, {"P/", "O", "0"}, 0,
     {"P/budget.ark:2:14: warning [amount-text]"}, {}, {"\"123,456\""},
     {"the amount \"1234,567\" reads as 1234567.00 [amount-text]\n"}},
    {"a budget file of its header alone is not cut", "budget_summary", H, {}, {"P/", "O", "0"}, 0, {}, {},
     {"[cut-off]"}, {"0 records (0 excluded by their mark)"}},
    {"cut in the first item's amount", "budget_summary", H + budget_record("T", {{"1,250.00", "c", "l"}}).substr(0, 16),
     {}, {"P/", "O", "0"}, 0, {"P/budget.ark:2:17: warning [cut-off]"}, {}, {},
     {"the file ends inside an item of record 1: the item is not counted [cut-off]\n"
      "  note: it ends in field 12, the item's amount"}},
    {"item cut off by the end", "budget_summary", H + rent + "\n" + budget_record("T", {{"5", "c", "l"}}).substr(0, 16),
     {}, {"P/", "O", "0"}, 0, {"P/budget.ark:4:17: warning [cut-off]"}, {}, {},
     {"warning: the file ends inside an item of record 3: the item is not counted [cut-off]\n  note: it ends in field 13"}},
    {"zero bytes after a field's text are no padding", "budget_summary",
     H + rent + "\n" + budget_record("T", {{"5", "c", "l"}}).substr(0, 16) + std::string(40, '\0'), {},
     {"P/", "O", "0"}, 0, {"P/budget.ark:4:57: warning [cut-off]"}, {}, {"[end-padding]"}},
    {"padding after the last record's CR LF", "budget_summary", H + rent + std::string(90, '\x1A'), {},
     {"P/", "O", "0"}, 0, {"P/budget.ark:3:1: note [end-padding]"}, {}, {"[cut-off]"},
     {"P/budget.ark:3:1: note: the file ends with 90 0x1A bytes, which look like DOS end-of-file padding [end-padding]\n"}},
    {"bytes outside ASCII", "budget_summary", H + budget_record("Caf\x82", {{"1", "c", "l"}}) + "\r\n", {},
     {"P/", "O", "0"}, 0, {"P/budget.ark: note [text-bytes]"}, {}, {},
     {"P/budget.ark: note: 1 byte of the texts lies outside printable ASCII [text-bytes]\n", "DOS code page 437"}},
    {"portfolio record of 22 fields", "portfolio_list",
     H + fields(std::vector<std::string>(22)) + "\r\n" + portfolio_record({}) + "\r\n", {}, {"P/", "O", "0"}, 0,
     {"P/portfol.ark:2:23: warning [field-count]"}, {}, {},
     {"P/portfol.ark:2:23: warning: record 1 has only 22 of its 23 fields at this CR [field-count]\n"}},
    {"portfolio record of 24 fields, and bytes before the first CR", "portfolio_list",
     "x" + H + portfolio_record({}) + "more\x1E\r\n" + portfolio_record({}).substr(0, 5), {}, {"P/", "O", "0"}, 0,
     {"P/portfol.ark:1:1: warning [field-count]", "P/portfol.ark:2:28: warning [field-count]",
      "P/portfol.ark:3:6: warning [cut-off]"},
     {"the file does not begin with CR", "more than 23 fields", "5 of its 23 fields"}},
    {"portfolio file with LF line ends", "portfolio_list", "\n" + portfolio_record({{0, "A"}}) + "\n", {},
     {"P/", "O", "0"}, 0, {"P/portfol.ark: error [lf-line-ends]"}, {"nothing of the file is listed"}},
    {"portfolio file with no line end at all", "portfolio_list", std::string("ACME\x1E"), {}, {"P/", "O", "0"}, 0, {},
     {}, {"[lf-line-ends]"}, {"0 records: 0 listed"}},
    // Six records of 22 fields, each ended by CR LF, then eight bare LFs:
    // the line ends explain the field counts, which are then neither shown
    // nor counted as hidden.
    {"field counts explained by LF line ends", "portfolio_list",
     H + [] {
         // Built by a lambda called on the spot, so that the whole file can stand as one
         // expression in the row.
         std::string records;
         // Six is one more than the five findings of a kind that check shows before it counts the
         // rest, so field counts that were only hidden would still bring up hidden-findings. With
         // the pair in H there are 7 CR LF pairs against 8 bare LFs.
         for (int i = 0; i < 6; ++i)
             records += std::string(22, '\x1E') + "\r\n";
         return records;
     }() + std::string(8, '\n'),
     {}, {"P/", "O", "0"}, 0, {"P/portfol.ark: error [lf-line-ends]"}, {}, {"[field-count]", "[hidden-findings]"}},
};

class CheckCases : public ::testing::TestWithParam<CheckCase> {};

// Looks at the row through JSON first, for places and words, and through the plain output only
// where the row pins prose. The expectations do not stop at the first failure, so one run reports
// every text that is missing.
TEST_P(CheckCases, SayWhatTheRunMeetsAndGiveItsStatus)
{
    const CheckCase& c = GetParam();
    ScratchDir dir;
    // The name is a char pointer; making one side a std::string compares the letters and not the
    // addresses.
    bool budget = c.program == std::string("budget_summary");
    if (c.primary)
        dir.write(budget ? "budget.ark" : "portfol.ark", *c.primary);
    if (c.secondary)
        dir.write(budget ? "bud2.ark" : "port2.ark", *c.secondary);
    std::string prefix = dir.prefix();
    // Drops the separator at the end, so that "P" alone is the directory given without it. The
    // program then joins the file name straight on and looks for a file beside the directory,
    // which is the mistake that row is about.
    std::string bare = prefix.substr(0, prefix.size() - 1);
    // The command word is left out here: check_findings is called with the program and its
    // arguments alone, and the prose run below adds "check" itself.
    std::vector<std::string> words{c.program};
    // The single letters are compared as whole words before anything is replaced, so "P" gives the
    // bare directory and "P/" the full prefix, while "P/bud2.ark" names a data file as the output.
    // Words such as "yes" and "1x" pass through as they are.
    for (const std::string& argument : c.arguments)
        words.push_back(argument == "P" ? bare : argument == "O" ? dir.file("out") : with_prefix(argument, prefix));
    CheckedFindings checked = check_findings(words, bare, dir.file("console"));
    EXPECT_EQ(checked.run.status, c.status) << checked.run.console;
    std::string texts = finding_texts(checked);
    // One finding a line, each closed by a newline, so that the searches below can tell where a
    // finding ends.
    std::string places;
    for (const std::string& finding : checked.findings)
        places += finding + "\n";
    // The newline is part of what is searched for, so the expected text must reach the end of its
    // line. The prefix is not put in, since places come with "P" for the directory.
    for (const std::string& finding : c.findings)
        EXPECT_NE(places.find(finding + "\n"), std::string::npos) << finding << "\n" << places;
    // Unlike the places, the words of a finding hold the real path, so the expected text needs it
    // as well.
    for (const std::string& text : c.mentions)
        EXPECT_NE(texts.find(with_prefix(text, prefix)), std::string::npos) << text << "\n" << texts;
    // Place and words are searched together, so a row can rule out a code such as "[cut-off]", a
    // whole severity such as ": warning [", or a quoted text.
    for (const std::string& text : c.absent)
        EXPECT_EQ((places + texts).find(text), std::string::npos) << text << "\n" << places << texts;
    if (!c.prose.empty()) {
        // Changes words in place, so this must come after check_findings has used them without the
        // command.
        words.insert(words.begin(), "check");
        ProgramRun run = run_program(ARK_INSPECT, words, dir.file("console"));
        for (const std::string& text : c.prose)
            EXPECT_NE(run.console.find(with_prefix(text, prefix)), std::string::npos) << text << "\n" << run.console;
    }
    // Stands after both runs, so it holds for the JSON format and the plain one alike.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << "check must not make the output";
}

// GoogleTest allows only letters, digits and underscores in the name of a parameterized test and
// wants each to be unique. The rows' names have blanks and commas, so the test names are made by
// case_name; keep the row names distinct.
INSTANTIATE_TEST_SUITE_P(Table, CheckCases, ::testing::ValuesIn(check_cases), case_name<CheckCase>);

// A directory under the data file's name does exist, so missing-file would mislead. The status is
// still 2, the same as for a portfolio file that is not there; only the code and the words tell
// the two apart.
TEST(Check, ADataFileThatIsADirectoryIsNamedSo)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("portfol.ark"));
    ProgramRun run = run_program(ARK_INSPECT, {"check", "portfolio_list", dir.prefix(), dir.file("out"), "0"},
                                 dir.file("console"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.console.find(dir.file("portfol.ark") + ": error: the path names a directory, not a data file "
                                                        "[unreadable-file]\n"),
              std::string::npos)
        << run.console;
}

// Two names that differ from a data file's in letter case alone are one
// too many: the help renames neither onto it, which would lose one, and
// says so; a name of its own is still renamed. (Windows names ignore case.)
#ifndef _WIN32
TEST(Check, TwoNamesForOneDataFileAreNotBothRenamed)
{
    // Four files for three data files: budget.ark is right, BUD2.ARK and Bud2.Ark both stand for
    // bud2.ark, and PORTFOL.ARK is the only one for portfol.ark, so it alone may be renamed.
    ScratchDir dir;
    dir.write("budget.ark", H + rent);
    dir.write("BUD2.ARK", H + rent);
    dir.write("Bud2.Ark", H);
    dir.write("PORTFOL.ARK", H);
    std::string prefix = dir.prefix();
    // Only a prefix is given, with no program, so check looks at the files of both programs in one
    // run.
    CheckedFindings checked = check_findings({prefix}, prefix.substr(0, prefix.size() - 1), dir.file("console"));
    std::vector<std::string> renames;
    for (const nlohmann::json& finding : objects_of(checked, "finding"))
        if (finding["code"] == "name-case")
            for (const nlohmann::json& help : finding["help"])
                renames.push_back(help.get<std::string>());
    // The newline after each help marks its end. A rename command ends with the new name, so
    // "bud2.ark" right before a newline means a rename onto it, while the sentence about two names
    // has a quotation mark there and does not match.
    std::string all;
    for (const std::string& help : renames)
        all += help + "\n";
    EXPECT_EQ(all.find("bud2.ark\n"), std::string::npos) << all;
    EXPECT_NE(all.find("2 names stand for \"bud2.ark\""), std::string::npos) << all;
    EXPECT_NE(all.find("portfol.ark\n"), std::string::npos) << all;
}
#endif

// The code page the high bytes of the texts look like, at the borders of
// the ranges where DOS's code pages put box drawing and accented letters
// and Latin-1 its own letters (é, 0xE9, is a Latin-1 letter only); a tie
// goes to DOS.
TEST(Check, TheCodePageGuessHoldsAtItsBorders)
{
    const std::string dos = "they look like DOS code page 437 or 850", latin = "they look like Latin-1";
    // With 0xA5 or 0xB0 next to 0xE9 each side has a claim, and the tie goes to DOS. 0xA6 and
    // 0xAF, just outside the DOS ranges, add nothing for it, so 0xE9 decides for Latin-1. The last
    // two stand alone: 0xDF is still taken for DOS, and 0xE0 is the first that is not.
    const std::pair<const char*, std::string> cases[] = {
        {"\xA5\xE9", dos},   {"\xA6\xE9", latin}, {"\xAF\xE9", latin},
        {"\xB0\xE9", dos},   {"\xDF", dos},        {"\xE0", latin},
    };
    for (const auto& [bytes, page] : cases) {
        ScratchDir dir;
        dir.write("budget.ark", H + budget_record(std::string("T") + bytes, {{"1", "c", "l"}}) + "\r\n");
        ProgramRun run = run_program(ARK_INSPECT, {"check", "budget_summary", dir.prefix(), dir.file("out"), "0"},
                                     dir.file("console"));
        // The bytes are given in hex on failure, since outside ASCII they would not print
        // readably.
        EXPECT_EQ(run.status, 0) << hex_dump(bytes);
        EXPECT_TRUE(says(run, page)) << hex_dump(bytes) << ": " << run.console;
    }
}

TEST(Check, ExcludedRecordsAreCountedAndShownWithVerbose)
{
    ScratchDir dir;
    const std::string item = budget_record("Home", {{"1", "Rent", "May"}});  // 28 bytes
    dir.write("budget.ark", H + item + "\r\x01" + item + "\r\n" + item);
    std::vector<std::string> words{"check", "budget_summary", dir.prefix(), dir.file("out"), "0"};
    ProgramRun quiet = run_program(ARK_INSPECT, words, dir.file("console"));
    EXPECT_NE(quiet.console.find("3 records (1 excluded by their mark), 2 items counted, 1 not counted"),
              std::string::npos) << quiet.console;
    // Leaving a record out by its mark is normal, so without the option it appears in the
    // summary's numbers and not as a finding.
    EXPECT_EQ(quiet.console.find("note:"), std::string::npos) << quiet.console;
    // The option goes in after "check", because it belongs to the command and must come before the
    // program's name.
    words.insert(words.begin() + 1, "--verbose");
    ProgramRun verbose = run_program(ARK_INSPECT, words, dir.file("console"));
    EXPECT_NE(verbose.console.find("budget.ark:2:30: note: record 2 is excluded by its mark 0x01 [excluded-record]\n"), std::string::npos)
        << verbose.console;
}

// Eight amounts that begin with "$" give eight findings of one kind. Five are shown, "$0" to "$4",
// and 8 - 5 = 3 are counted in one note. Checking both "$4" and "$5" pins the limit from either
// side.
TEST(Check, FindingsOfOneKindBeyondTheFirstFewAreCounted)
{
    ScratchDir dir;
    std::string data = H;
    for (int i = 0; i < 8; ++i)
        data += budget_record("T", {{"$" + std::to_string(i), "c", "l"}}) + "\r\n";
    dir.write("budget.ark", data);
    ProgramRun run = run_program(ARK_INSPECT, {"check", "budget_summary", dir.prefix(), dir.file("out"), "0"},
                                 dir.file("console"));
    EXPECT_NE(run.console.find("the amount \"$4\""), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("the amount \"$5\""), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("budget_summary: note: 3 more findings on amounts not shown [hidden-findings]\n"),
              std::string::npos) << run.console;
}

struct RecordsCase {
    const char* name;
    std::vector<std::string> options;
    const char* file_name;
    std::string bytes;
    // The entire output, not a part of it, with "@" wherever the file's path is printed.
    std::string shown;
};

void PrintTo(const RecordsCase& c, std::ostream* out)
{
    *out << c.name;
}

// Byte 0x9B is the letter ø in code page 850 but a cent sign in 437, so the UTF-8 bytes C3 B8 show
// that the encoding asked for was used. The name data.bin tells nothing of the kind of file, which
// is why --as is given. The item is made of fields 12 to 15, with the amount first and the label
// last.
const RecordsCase records_cases[] = {
    {"budget as a table, cp850", {"--encoding", "cp850", "--as", "budget"}, "data.bin",
     "\r\n" + budget_record("\x9B", {{"7", "c", "l"}}) + "\r\n",
     "@ record 1, byte offset 1, mark LF\n     0  \"\"\n     1  \"\xC3\xB8\"\n     2  \"\"\n     3  \"\"\n"
     "     4  \"\"\n     5  \"\"\n     6  \"\"\n     7  \"\"\n     8  \"\"\n     9  \"\"\n    10  \"\"\n"
     "    11  \"\"\n    12  \"7\"\n    13  \"c\"\n    14  \"\"\n    15  \"l\"\n"
     "  item of fields 12 to 15, label \"l\": counted, amount 7.00, added as 7.00\n"},
};

class RecordsCases : public ::testing::TestWithParam<RecordsCase> {};

// Compares the output as a whole, so an additional line or a changed blank fails the row, unlike
// the check rows, which look for parts.
TEST_P(RecordsCases, ShowEveryRecordWithWhatItComesTo)
{
    const RecordsCase& c = GetParam();
    ScratchDir dir;
    dir.write(c.file_name, c.bytes);
    std::vector<std::string> words{"records"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.push_back(dir.file(c.file_name));
    ProgramRun run = run_program(ARK_INSPECT, words, dir.file("console"));
    EXPECT_EQ(run.status, 0) << run.console;
    std::string shown = c.shown;  // "@" stands for the file's path
    std::string path = dir.file(c.file_name);
    // Starts again from the front each time, so it ends only if the scratch path has no "@" of its
    // own.
    for (std::size_t at; (at = shown.find('@')) != std::string::npos;)
        shown.replace(at, 1, path);
    EXPECT_EQ(run.console, shown);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordsCases, ::testing::ValuesIn(records_cases), case_name<RecordsCase>);

// Record 1 is still written before the fault is met, so the output holds both its row and the
// error. The LF after rent's CR LF makes the next fields record 3. Its mark is at offset 39, "x"
// and its terminator at 40 and 41, and the CR at 42, which is 4:3. The status is 1 here, although
// check gives the program's own 6 for the same kind of fault.
TEST(Records, StopAtWhatTheProgramWouldRefuse)
{
    ScratchDir dir;
    dir.write("budget.ark", H + rent + "\n" + fields({"x"}) + "\r\n");
    ProgramRun run = run_program(ARK_INSPECT, {"records", "--format", "csv", dir.file("budget.ark")}, dir.file("console"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.console.find(",May,true,"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("budget.ark:4:3: error: CR in field 1 of record 3, where no line break may stand"), std::string::npos)
        << run.console;
}

struct BadCommandLine {
    const char* name;
    std::vector<std::string> words;
    // Part of the message. It matters as much as the status, because every mistake in the table
    // gives 2 and only the words show that the right one was noticed.
    const char* said;
};

TEST(CommandLine, MistakesAreNamedWithExit2)
{
    ScratchDir dir;
    // Must exist, so that the last row gets as far as asking for the kind of file. No budget.ark
    // is written, which the "missing file" row depends on.
    dir.write("data.txt", "");
    // Local to the test because two rows need paths in the scratch directory. The row with control
    // characters expects the escape byte spelled out as \x1B, so that a message cannot pass a
    // command on to the terminal.
    const BadCommandLine cases[] = {
        {"no command", {}, "a command is needed"},
        {"unknown command", {"list"}, "unknown command \"list\""},
        {"unknown program", {"check", "budget", "d/", "o", "0"}, "unknown PROGRAM \"budget\""},
        {"unknown check option", {"check", "--quiet", "budget_summary"}, "unknown option --quiet"},
        {"unknown records option", {"records", "--colour", "x", "budget.ark"}, "unknown option --colour"},
        {"unknown colour", {"check", "--color=sometimes", "d/"}, "unknown value \"sometimes\" for --color"},
        {"check format without its value", {"check", "--format"}, "--format needs a value"},
        {"check without its operands", {"check", "--verbose"}, "check needs a PREFIX, or a PROGRAM and its arguments"},
        {"repair with one operand", {"repair", "d/"}, "repair needs a SOURCE_PREFIX and a DEST_DIR"},
        {"an option of control characters", {"records", "--\x1B[2J", "budget.ark"}, "unknown option --\\x1B[2J"},
        {"report without its flag", {"report", "data/"}, "report needs a PREFIX and a FLAG"},
        {"unknown format", {"records", "--format", "xml", "budget.ark"}, "unknown value \"xml\" for --format"},
        {"no file", {"records", "--format", "csv"}, "records needs at least one FILE"},
        {"unknown format given with =", {"records", "--format=xml", "budget.ark"}, "unknown value \"xml\" for --format"},
        {"--as given to report", {"report", "--as=budget", "data/", "1"}, "unknown option --as=budget"},
        {"missing file", {"records", dir.file("budget.ark")}, "budget.ark: "},
        {"file of no known kind", {"records", dir.file("data.txt")}, "say which with --as"},
    };
    for (const BadCommandLine& c : cases) {
        ProgramRun run = run_program(ARK_INSPECT, c.words, dir.file("console"));
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_NE(run.console.find(c.said), std::string::npos) << c.name << "\n" << run.console;
    }
}

// Every command takes an option's value after "=" as it takes it as the
// next word.
TEST(CommandLine, AnOptionsValueMayFollowAnEqualsSign)
{
    // Used both as a prefix and joined directly to file names, so it has to end with its
    // separator.
    const std::string data = EXAMPLE_DATA;
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"records", "--format=csv", data + "bud2.ark"}, {"records", "--format", "csv", data + "bud2.ark"}},
        {{"records", "--sql=postgresql", "--encoding=latin1", data + "budget.ark"},
         {"records", "--sql", "postgresql", "--encoding", "latin1", data + "budget.ark"}},
        {{"records", "--as=portfolio", "--format=json", data + "port2.ark"},
         {"records", "--as", "portfolio", "--format", "json", data + "port2.ark"}},
        {{"report", "--format=sql", "--encoding=raw", data, "1"}, {"report", "--format", "sql", "--encoding", "raw", data, "1"}},
        {{"check", "--format=json", data}, {"check", "--format", "json", data}},
    };
    ScratchDir dir;
    for (const auto& [with_equals, apart] : cases) {
        // Each form writes to a console file of its own, so neither run can be compared with
        // output left by the other.
        ProgramRun joined = run_program(ARK_INSPECT, with_equals, dir.file("joined"));
        ProgramRun separate = run_program(ARK_INSPECT, apart, dir.file("separate"));
        // Equal output alone would not be enough: two runs that failed with the same message would
        // also agree. The output is cut to 200 bytes because a whole export would bury the
        // failure.
        EXPECT_EQ(joined.status, 0) << with_equals[1] << ": " << joined.console.substr(0, 200);
        EXPECT_EQ(joined.console, separate.console) << with_equals[1];
    }
}

TEST(CommandLine, HelpAndVersion)
{
    ScratchDir dir;
    ProgramRun help = run_program(ARK_INSPECT, {"--help"}, dir.file("console"));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.console.find("Usage: ark_inspect check"), std::string::npos);
    ProgramRun version = run_program(ARK_INSPECT, {"--version"}, dir.file("console"));
    EXPECT_EQ(version.status, 0);
    // The version is joined to the text by the preprocessor's rule for adjacent literals, so
    // ARK_VERSION must be defined as a quoted string. The comparison is of the whole output, so
    // nothing else may be printed.
    EXPECT_EQ(version.console, "ark_inspect " ARK_VERSION "\n");
}

}  // namespace
