// Splitting a one-string command line into words: blanks separate, quotes
// group, and nothing else is special.
#include <gtest/gtest.h>

#include "command_line.h"
#include "run_program.h"

namespace {

// One row of the table: the line to split and the words it must give. The name serves only to tell
// the rows apart in the test output.
struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> words;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside
// SplitCase; without it a failure would dump the struct's raw bytes.
void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

const SplitCase cases[] = {
    {"empty line", "", {}},
    {"blanks only", "   ", {}},
    {"runs of blanks separate", "  prog   C:\\DATA\\  out.txt 1  ",
     {"prog", "C:\\DATA\\", "out.txt", "1"}},
    {"a tab does not separate", "prog a\tb c", {"prog", "a\tb", "c"}},
    {"quoted word holds blanks", "prog \"C:\\My Data\\\" out 1",
     {"prog", "C:\\My Data\\", "out", "1"}},
    {"backslash before a quote is no escape", "\"a\\\" b", {"a\\", "b"}},
    {"empty quoted word", "prog \"\" x", {"prog", "", "x"}},
    {"quoted word runs over tabs and runs of blanks", "\"a \t  b\"", {"a \t  b"}},
    {"closing quote ends the word", "\"ab\"cd e", {"ab", "cd", "e"}},
    {"quote inside a word is an ordinary byte", "ab\"cd e\"", {"ab\"cd", "e\""}},
    {"unclosed quote runs to the end", "x \"C:\\My Data\\ out", {"x", "C:\\My Data\\ out"}},
    {"lone quote at the end", "x \"", {"x", ""}},
    {"bytes beyond ASCII stand as they are", "\xC3\xA9t\xC3\xA9 \"\xE2\x82\xAC 1\"",
     {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC 1"}},
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, GiveTheWords)
{
    EXPECT_EQ(split_command_line(GetParam().line), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitCases, ::testing::ValuesIn(cases), case_name<SplitCase>);

}  // namespace
