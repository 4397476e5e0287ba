// Both programs on inputs far beyond what the old programs provided for,
// and on data files they may not read.
#include <algorithm>
#include <filesystem>
#include <set>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "aggregation_tree.h"
#include "fixtures.h"
#include "run_program.h"

namespace {

const std::size_t MEBIBYTE = 1024 * 1024;

OutputRun run_budget(const std::string& data)
{
    ScratchDir dir;
    dir.write("budget.ark", data);
    return run_for_output(BUDGET_SUMMARY, dir, {dir.prefix(), dir.file("out"), "0"});
}

// Runs budget_summary on the data with its address space limited (ulimit -v)
// to the given number of mebibytes.
OutputRun run_budget_within(const std::string& data, int mebibytes)
{
    ScratchDir dir;
    dir.write("budget.ark", data);
    return run_for_output("/bin/sh", dir, under_ulimit("-v", mebibytes * 1024ul, BUDGET_SUMMARY,
                                                      {dir.prefix(), dir.file("out"), "0"}));
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "AddressSanitizer needs a vast address space"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER()
#endif

// gcov writes its counts as the program exits, with memory of its own; at
// the least limits it crashes there, after the program's own end.
#if defined(ARK_COVERAGE)
#define SKIP_UNDER_COVERAGE() GTEST_SKIP() << "gcov's counters need memory at exit"
#else
#define SKIP_UNDER_COVERAGE()
#endif

// A thousand distinct items of one record share its title of a mebibyte:
// stored once, it fits in little memory, and the report stops at that title.
TEST(MemoryBounds, RecordTitleIsStoredOnce)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    std::vector<Item> items;
    for (int i = 0; i < 1000; ++i)
        items.push_back({"1", "c", "item " + std::to_string(i)});
    const std::string title(MEBIBYTE, 'T');
    OutputRun run = run_budget_within("\r\n" + budget_record(title, items) + "\r\n", 64);
    EXPECT_EQ(run.status, 12);
    ASSERT_TRUE(run.output);
    EXPECT_EQ(run.output->size(), 25 + 20 + MEBIBYTE);
}

// Texts that can no longer count are not kept: a label beginning with
// "Not", and the fields of an excluded record, each far larger than the
// memory the run has.
TEST(MemoryBounds, TextsThatCannotCountCostNoMemory)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const std::string huge(64 * MEBIBYTE, 'x');
    const std::string counted = budget_record("T", {{"1", "c", "l"}}) + "\r\n";
    const std::string line = report_line("l", "c", "T", "1.00");
    const std::pair<const char*, std::string> cases[] = {
        {"a Not label", "\r\n" + budget_record("T", {{"1", "c", "Not" + huge}}) + "\r\n" + counted},
        {"an excluded record's title", "\r\x01" + budget_record(huge, {{"1", "c", "l"}}) + "\r\n" + counted},
        {"an excluded record's amount, class and label",
         "\r\x01" + budget_record("T", {{huge, huge, huge}}) + "\r\n" + counted},
    };
    for (const auto& [name, data] : cases) {
        OutputRun run = run_budget_within(data, 40);
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.output, line) << name;
    }
}

// The least limit, to 8 KB, at which the loader starts the program; below
// it the loader fails with 127, a status no program here gives.
unsigned loader_minimum(const std::string& program, const std::vector<std::string>& words, const ScratchDir& dir)
{
    unsigned fails = 1024, works = 64 * 1024;
    while (works - fails > 8) {
        unsigned middle = fails + (works - fails) / 2;
        ProgramRun run = run_program("/bin/sh", under_ulimit("-v", middle, program, words), dir.file("console"));
        (run.status == 127 ? fails : works) = middle;
    }
    return works;
}

// However little memory is left once the program is loaded, the run ends
// with a status of its own and prints nothing: one for memory that ran out,
// or, once there is room, the whole output. Where even the exception that
// reports no memory cannot be made, the run still ends as out of memory.
TEST(MemoryBounds, EveryLimitEndsWithAStatus)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    SKIP_UNDER_COVERAGE();
    const std::pair<const char*, std::set<int>> programs[] = {
        {BUDGET_SUMMARY, {0, 7, 8, 9, 10, 11}},
        {PORTFOLIO_LIST, {0, 11}},
    };
    for (const auto& [program, statuses] : programs) {
        ScratchDir dir;
        const std::vector<std::string> words{EXAMPLE_DATA, dir.file("out"), "1"};
        const std::optional<std::string> whole = run_for_output(program, dir, words).output;
        std::optional<unsigned> finished;
        for (unsigned limit = loader_minimum(program, words, dir); !finished || limit < *finished + 1024;
             limit += 10) {
            OutputRun run = run_for_output("/bin/sh", dir, under_ulimit("-v", limit, program, words));
            ASSERT_TRUE(statuses.count(run.status)) << program << ", ulimit -v " << limit << ": " << run.status;
            if (run.status == 0) {
                EXPECT_EQ(run.output, whole) << program << ", ulimit -v " << limit;
                finished = finished.value_or(limit);
            }
        }
    }
}

// ark_inspect likewise, for a check and for the report in every format:
// at every limit it either does its work or says that it ran out of
// memory, and ends with the status for that.
TEST(MemoryBounds, InspectEndsWithAStatusAtEveryLimit)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    SKIP_UNDER_COVERAGE();
    ScratchDir dir;
    const std::vector<std::vector<std::string>> commands = {
        {"check", "budget_summary", EXAMPLE_DATA, dir.file("out"), "1"},
        {"report", EXAMPLE_DATA, "1"},
        {"report", "--format", "csv", EXAMPLE_DATA, "1"},
        {"report", "--format", "json", EXAMPLE_DATA, "1"},
        {"report", "--format", "sql", EXAMPLE_DATA, "1"},
    };
    for (const std::vector<std::string>& words : commands) {
        const ProgramRun whole = run_program(ARK_INSPECT, words, dir.file("console"));
        std::optional<unsigned> finished;
        for (unsigned limit = loader_minimum(ARK_INSPECT, words, dir); !finished || limit < *finished + 1024;
             limit += 10) {
            std::string where = words[0] + " " + words[1] + ", ulimit -v " + std::to_string(limit);
            ProgramRun run = run_program("/bin/sh", under_ulimit("-v", limit, ARK_INSPECT, words),
                                         dir.file("console"));
            if (run.status == 0) {
                EXPECT_EQ(run.console, whole.console) << where;
                finished = finished.value_or(limit);
            } else {
                ASSERT_EQ(run.status, 71) << where << ": " << run.console;
                EXPECT_TRUE(run.console.ends_with("ark_inspect: out of memory\n")) << where;
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

// The peak memory of a program run to its end with its output thrown
// away, in KiB, as the system counted it; the run must end with the status.
long peak_kib(const std::vector<std::string>& words, int expected = 0)
{
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& word : words)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        int discarded = open("/dev/null", O_WRONLY);
        dup2(discarded, STDOUT_FILENO);
        dup2(discarded, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expected) << words[0] << " " << words[1];
    return usage.ru_maxrss;
}

// ark_inspect report needs the program's memory and a little per line: it
// exports each line as it is written, rather than keeping the report.
TEST(MemoryBounds, ReportNeedsLittleBeyondTheProgram)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    SKIP_UNDER_COVERAGE();
    ScratchDir dir;
    std::string bytes = "\r\n";
    const long lines = 100000;
    for (long i = 0; i < lines; ++i)
        bytes += budget_record("Title " + std::to_string(i % 97), {{"1.5", "Class", "Label " + std::to_string(i)}})
                 + "\r\n";
    dir.write("budget.ark", bytes);
    long program = peak_kib({BUDGET_SUMMARY, dir.prefix(), "/dev/null", "0"});
    for (const char* format : {"table", "csv", "json", "sql"}) {
        long report = peak_kib({ARK_INSPECT, "report", "--format", format, dir.prefix(), "0"});
        EXPECT_LT(report, program + lines * 64 / 1024 + 16 * 1024) << format << ": " << report << " KiB against "
                                                                  << program << " KiB for the program";
    }
}

// records writes a record as its bytes pass and keeps only what a format
// writes again: a record of 200,000 items, one whose own field 3 and an
// uncounted label are 16 MiB each, or a portfolio field of 16 MiB, needs
// little more than a small record does.
TEST(MemoryBounds, RecordsNeedLittleForLargeRecords)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    SKIP_UNDER_COVERAGE();
    ScratchDir dir;
    const std::string large(16 * MEBIBYTE, ',');
    std::vector<std::string> own(12);
    own[3] = large;
    dir.write("budget_small.ark", "\r\n" + budget_record("T", {{"1", "c", "l"}}) + "\r\n");
    dir.write("budget_large.ark", "\r\n" + fields(std::vector<std::string>(12)) + std::string(800000, '\x1E')
                                      + "\r\n" + fields(own) + fields({"1", "c", "", "Not" + large}) + "\r\n");
    dir.write("portfol_large.ark", "\r\n" + portfolio_record({{4, large}}) + "\r\n");
    for (const char* format : {"table", "csv", "json", "sql"}) {
        long small = peak_kib({ARK_INSPECT, "records", "--format", format, dir.file("budget_small.ark")});
        for (const char* name : {"budget_large.ark", "portfol_large.ark"}) {
            long peak = peak_kib({ARK_INSPECT, "records", "--format", format, dir.file(name)});
            EXPECT_LT(peak, small + 8 * 1024) << format << ", " << name << ": " << peak << " KiB against " << small
                                              << " KiB for a small record";
        }
    }
}

// A label of 16 MiB is too wide for the report: the program holds it to
// compare it, and the check and the repair, which run the program's steps,
// need no more than that, and quote only its start.
TEST(MemoryBounds, CheckAndRepairOfAHugeLabelNeedWhatTheProgramDoes)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    SKIP_UNDER_COVERAGE();
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", std::string(16 * MEBIBYTE, 'L')}}) + "\r\n");
    long program = peak_kib({BUDGET_SUMMARY, dir.prefix(), "/dev/null", "0"}, 12);
    long check = peak_kib({ARK_INSPECT, "check", "budget_summary", dir.prefix(), "/dev/null", "0"}, 12);
    ScratchDir elsewhere;
    long repair = peak_kib({ARK_INSPECT, "repair", dir.prefix(), elsewhere.file("copy")}, 3);
    EXPECT_LT(check, program + 8 * 1024) << check << " KiB against " << program << " KiB for the program";
    EXPECT_LT(repair, program + 8 * 1024) << repair << " KiB against " << program << " KiB for the program";
    ProgramRun run = run_program(ARK_INSPECT, {"check", "budget_summary", dir.prefix(), "/dev/null", "0"},
                                 dir.file("console"));
    EXPECT_NE(run.console.find(" \"" + std::string(200, 'L') + "\"... of the item"), std::string::npos);
    EXPECT_LT(run.console.size(), 4096u);
}

TEST(HugeInput, LabelOfOneMebibyteIsTooWide)
{
    std::string label(MEBIBYTE, 'L');
    OutputRun run = run_budget("\r\n" + budget_record("T", {{"1", "c", label}}) + "\r\n");
    EXPECT_EQ(run.status, 12);
    EXPECT_EQ(run.output, label);  // the label, and nothing after it
}

TEST(HugeInput, AmountOfOneMebibyteOfDigits)
{
    OutputRun run = run_budget("\r\n" + budget_record("T", {{std::string(MEBIBYTE, '9'), "c", "l"}}) + "\r\n"
                               + budget_record("T", {{"0." + std::string(MEBIBYTE, '0') + "1", "c", "m"}}) + "\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, report_line("m", "c", "T", "0.00")
                              + report_line("l", "c", "T", "340282346638528859811704183484516925440.00"));
}

TEST(HugeInput, RecordOfAHundredThousandItems)
{
    std::vector<Item> items;
    for (int i = 0; i < 100000; ++i)
        items.push_back({"1", "c", "Label " + std::to_string(i % 50000)});
    OutputRun run = run_budget("\r\n" + budget_record("T", items) + "\r\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(run.output);
    EXPECT_EQ(run.output->size(), 50000u * 85);
    EXPECT_NE(run.output->find(report_line("Label 49999", "c", "T", "2.00")), std::string::npos);
}

// A million distinct items in the order of their keys make the tree a chain
// a million deep. With class and title empty, the key order is that of the
// label's hash, then the label.
TEST(HugeInput, MillionDistinctItemsInKeyOrder)
{
    std::vector<std::pair<std::int16_t, std::string>> labels;
    for (int i = 0; i < 1000000; ++i) {
        std::string label = std::to_string(i);
        labels.emplace_back(running_sum_hash(label), label);
    }
    std::sort(labels.begin(), labels.end());
    std::string data = "\r\n";
    const std::string head(12, '\x1E');
    for (const auto& [hash, label] : labels)
        data += head + "1\x1E\x1E\x1E" + label + "\x1E\r\n";
    OutputRun run = run_budget(data);
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(run.output);
    ASSERT_EQ(run.output->size(), 1000000u * 85);
    // The chain's deepest entry, the greatest key, comes first.
    EXPECT_EQ(run.output->substr(0, 85), report_line(labels.back().second, "", "", "1.00"));
}

TEST(HugeInput, PortfolioRecordOfAHundredThousandFields)
{
    ScratchDir dir;
    std::vector<std::string> extra(100000 - 23, "extra");
    dir.write("portfol.ark", "\r\n" + portfolio_record({{0, "first"}}) + fields(extra) + "\r\n"
                                 + portfolio_record({{0, "second"}}) + "\r\n");
    OutputRun run = run_for_output(PORTFOLIO_LIST, dir, {dir.prefix(), dir.file("out"), "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, listing_line({{0, "first"}}) + listing_line({{0, "second"}}));
}

TEST(DataFiles, UnreadableOnesCannotBeOpened)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their permissions";
    ScratchDir dir;
    dir.write("budget.ark", "\r\n");
    dir.write("portfol.ark", "\r\n");
    chmod(dir.file("budget.ark").c_str(), 0);
    chmod(dir.file("portfol.ark").c_str(), 0);
    EXPECT_EQ(run_for_output(BUDGET_SUMMARY, dir, {dir.prefix(), dir.file("out"), "0"}).status, 2);
    EXPECT_EQ(run_for_output(PORTFOLIO_LIST, dir, {dir.prefix(), dir.file("out"), "0"}).status, 2);
    chmod(dir.file("budget.ark").c_str(), 0644);
    chmod(dir.file("portfol.ark").c_str(), 0644);
    dir.write("bud2.ark", "\r\n");
    dir.write("port2.ark", "\r\n");
    chmod(dir.file("bud2.ark").c_str(), 0);
    chmod(dir.file("port2.ark").c_str(), 0);
    EXPECT_EQ(run_for_output(BUDGET_SUMMARY, dir, {dir.prefix(), dir.file("out"), "1"}).status, 4);
    EXPECT_EQ(run_for_output(PORTFOLIO_LIST, dir, {dir.prefix(), dir.file("out"), "1"}).status, 4);
}

}  // namespace
