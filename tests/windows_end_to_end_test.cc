// Both programs as Windows programs: drive letters, backslash paths, and a
// command line that reaches them as one string and that they split
// themselves.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string budget_data = "\r\n" + budget_record("Home", {{"1,250.00", "Rent", "May"}}) + "\r\n";
const std::string bud2_data = "\r\n" + budget_record("Week 1", {{"-12", "Food", "Cash"}}) + "\r\n";
const std::string budget_report = report_line("May", "Rent", "Home", "1250.00");
const std::string both_reports = report_line("Cash", "Food", "Week 1", "-12.00") + budget_report;

const std::string portfolio_data = "\r\n" + portfolio_record({{0, "ACME"}, {2, "Acme Corp"}});
const std::string port2_data = "\r\n" + portfolio_record({{0, "ELM"}});
const std::string portfolio_listing = listing_line({{0, "ACME"}, {2, "Acme Corp"}});
const std::string both_listings = portfolio_listing + listing_line({{0, "ELM"}});

struct Program {
    const char* path;
    const char* primary;
    const char* secondary;
    const std::string& primary_data;
    const std::string& secondary_data;
    const std::string& primary_output;  // the output of the primary file alone
    const std::string& both_outputs;    // with the secondary file read too
};

const Program programs[] = {
    {BUDGET_SUMMARY, "budget.ark", "bud2.ark", budget_data, bud2_data, budget_report, both_reports},
    {PORTFOLIO_LIST, "portfol.ark", "port2.ark", portfolio_data, port2_data, portfolio_listing,
     both_listings}};

void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.path;
}

// A program's data files in a directory.
void write_data(const Program& program, const fs::path& directory)
{
    fs::create_directories(directory);
    std::ofstream(directory / program.primary, std::ios::binary) << program.primary_data;
    std::ofstream(directory / program.secondary, std::ios::binary) << program.secondary_data;
}

// A path as the command line carries it: UTF-8, with backslashes.
std::string text_of(const fs::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A directory as a data directory prefix.
std::string prefix_of(const fs::path& directory)
{
    return text_of(directory) + "\\";
}

std::string with_forward_slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string in_quotes(const std::string& text)
{
    std::string word = "\"";
    word += text;
    word += '"';
    return word;
}

// Runs the program with the command line that follows its quoted name.
OutputRun run_line(const Program& program, const ScratchDir& dir, const std::string& tail,
                   const fs::path& output)
{
    ProgramRun run = run_command_line(program.path, in_quotes(program.path) + tail, dir.file("console"));
    EXPECT_EQ(run.console, "") << "the program must stay silent";
    OutputRun result{run.status, std::nullopt};
    if (fs::exists(output))
        result.output = read_file(text_of(output));
    return result;
}

// Replaces each "{dir}" in the line by the data directory, with its
// trailing backslash, and each "{out}" by the output path.
std::string filled_in(std::string line, const std::string& directory, const std::string& output)
{
    for (std::size_t at; (at = line.find("{dir}")) != std::string::npos;)
        line.replace(at, 5, directory);
    for (std::size_t at; (at = line.find("{out}")) != std::string::npos;)
        line.replace(at, 5, output);
    return line;
}

enum class Written { NOTHING, PRIMARY, BOTH };

struct LineCase {
    const char* name;
    const char* directory;  // the data directory's name in the scratch directory
    const char* tail;       // the command line after the program's name
    int status;
    Written written;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

// "C:\My Data\" keeps its trailing backslash: the data file's name is
// appended to it as it stands.
const LineCase line_cases[] = {
    {"quoted words hold blanks and a trailing backslash", "My Data",
     "  \"{dir}\"   \"{dir}the report.txt\" 1 ", 0, Written::BOTH},
    {"an unquoted blank splits a word", "My Data", " {dir} \"{out}\" 1", 1, Written::NOTHING},
    {"a tab inside a word does not split it", "DATA", " {dir} {out} 1\t0", 0, Written::BOTH},
    {"a tab between words joins them", "DATA", " {dir}\t{out} 1", 1, Written::NOTHING},
    {"an empty quoted flag is a word", "DATA", " {dir} {out} \"\"", 0, Written::PRIMARY},
    {"an empty quoted prefix names no directory", "DATA", " \"\" {out} 1", 2, Written::NOTHING},
    {"a closing quote ends its word", "DATA", " \"{dir}\"{out} 1", 0, Written::BOTH},
    {"an unclosed quote runs to the end", "DATA", " {dir} {out} \"1 0", 0, Written::BOTH},
    {"four words are too many", "DATA", " {dir} {out} 1 0", 1, Written::NOTHING},
};

class WindowsCommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(WindowsCommandLines, AreSplitByBlanksAndQuotesAlone)
{
    const LineCase& c = GetParam();
    for (const Program& program : programs) {
        SCOPED_TRACE(program.path);
        ScratchDir dir;
        fs::path data = dir.path / c.directory;
        write_data(program, data);
        std::string directory = prefix_of(data);
        ASSERT_EQ(directory.substr(1, 2), ":\\") << "a drive-letter path";
        // A line without {out} names the report in the data directory itself.
        fs::path output = std::string(c.tail).find("{out}") != std::string::npos
                              ? dir.path / "out"
                              : data / "the report.txt";
        OutputRun run = run_line(program, dir, filled_in(c.tail, directory, text_of(output)), output);
        EXPECT_EQ(run.status, c.status);
        if (c.written == Written::NOTHING)
            EXPECT_FALSE(run.output);
        else
            EXPECT_EQ(run.output,
                      c.written == Written::BOTH ? program.both_outputs : program.primary_output);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsCommandLines, ::testing::ValuesIn(line_cases),
                         case_name<LineCase>);

class WindowsPrograms : public ::testing::TestWithParam<Program> {};

std::string program_name(const ::testing::TestParamInfo<Program>& program)
{
    return program.index == 0 ? "budget" : "portfolio";
}

INSTANTIATE_TEST_SUITE_P(Both, WindowsPrograms, ::testing::ValuesIn(programs), program_name);

// Every spelling of the data directory finds the same files.
TEST_P(WindowsPrograms, DriveLetterPrefixesInAnySpelling)
{
    const Program& program = GetParam();
    ScratchDir dir;
    fs::path data = dir.path / "DATA";
    write_data(program, data);
    std::string prefix = prefix_of(data);
    std::string lower_drive = prefix;
    lower_drive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(prefix[0])));
    fs::path unicode = dir.path / u8"Donn\u00e9es \u20ac";
    write_data(program, unicode);
    for (const std::string& spelling : {prefix, lower_drive, with_forward_slashes(prefix),
                                        prefix + "..\\DATA\\", prefix + ".\\", prefix_of(unicode)}) {
        fs::path output = dir.path / "out";
        fs::remove(output);
        OutputRun run = run_line(program, dir, " " + in_quotes(spelling) + " " + text_of(output) + " 1",
                                 output);
        EXPECT_EQ(run.status, 0) << spelling;
        EXPECT_EQ(run.output, program.both_outputs) << spelling;
    }
}

// The output must never overwrite a data file, however its path is spelt.
TEST_P(WindowsPrograms, OutputNamingADataFileIsRefusedInAnySpelling)
{
    const Program& program = GetParam();
    ScratchDir dir;
    fs::path data = dir.path / "DATA";
    write_data(program, data);
    std::string prefix = prefix_of(data);
    std::string upper_name = program.primary;
    std::transform(upper_name.begin(), upper_name.end(), upper_name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::pair<std::string, const char*> outputs[] = {
        {prefix + "..\\DATA\\" + program.primary, "0"},
        {prefix + upper_name, "0"},
        {with_forward_slashes(prefix + program.primary), "0"},
        {prefix + ".\\" + program.secondary, "1"}};
    for (const auto& [output, flag] : outputs) {
        ProgramRun run = run_command_line(
            program.path, in_quotes(program.path) + " " + prefix + " " + in_quotes(output) + " " + flag,
            dir.file("console"));
        EXPECT_EQ(run.status, 3) << output;
        EXPECT_EQ(read_file(text_of(data / program.primary)), program.primary_data);
        EXPECT_EQ(read_file(text_of(data / program.secondary)), program.secondary_data);
    }
}

// A data directory deep enough that its path is over 300 characters, with
// the output beside the data: the same bytes as from a short path.
TEST_P(WindowsPrograms, PrefixesOfAnyLength)
{
    const Program& program = GetParam();
    ScratchDir dir;
    fs::path data = dir.path;
    for (int i = 0; text_of(data).size() <= 300; ++i)
        data /= "a folder with a long name " + std::to_string(i);
    write_data(program, data);
    std::string prefix = prefix_of(data);
    ASSERT_GT(prefix.size(), 300u);
    fs::path output = data / "the report.txt";
    for (const std::string& spelling : {prefix, with_forward_slashes(prefix) + "../" + data.filename().string() + "/"}) {
        fs::remove(output);
        OutputRun run = run_line(program, dir, " " + in_quotes(spelling) + " " + in_quotes(text_of(output)) + " 1",
                                 output);
        EXPECT_EQ(run.status, 0) << spelling;
        EXPECT_EQ(run.output, program.both_outputs) << spelling;
    }
}

TEST_P(WindowsPrograms, NulDeviceTakesTheOutput)
{
    const Program& program = GetParam();
    ScratchDir dir;
    write_data(program, dir.path);
    ProgramRun run = run_command_line(program.path, in_quotes(program.path) + " " + dir.prefix() + " NUL 1",
                                      dir.file("console"));
    EXPECT_EQ(run.status, 0);
}

}  // namespace
