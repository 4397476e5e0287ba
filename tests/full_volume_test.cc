// Both programs on a really full volume, and on one that fills up while the
// output is written: a small tmpfs mounted for the test (as root only).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

// A tmpfs of the given size, mounted at a scratch directory while the
// object lives.
struct SmallVolume {
    ScratchDir dir;
    bool mounted = false;
    std::string why;

    explicit SmallVolume(std::size_t bytes)
    {
        if (geteuid() != 0) {
            why = "mounting a tmpfs needs root";
            return;
        }
        std::string options = "size=" + std::to_string(bytes);
        mounted = mount("tmpfs", dir.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted)
            why = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
    }
    ~SmallVolume()
    {
        if (mounted)
            umount(dir.path.c_str());
    }

    // Writes a file until the volume takes no more.
    void fill() const
    {
        int fd = open(dir.file("filler").c_str(), O_WRONLY | O_CREAT, 0644);
        std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
};

#define SKIP_UNLESS_MOUNTED(volume) \
    if (!(volume).mounted)          \
    GTEST_SKIP() << (volume).why

std::string budget_data(int distinct)
{
    std::string bytes = "\r\n";
    for (int i = 0; i < distinct; ++i)
        bytes += budget_record("Title", {{std::to_string(i), "Class", "Label " + std::to_string(i)}}) + "\r\n";
    return bytes;
}

std::string portfolio_data(int records)
{
    std::string bytes = "\r\n";
    for (int i = 0; i < records; ++i)
        bytes += portfolio_record({{0, "SYM" + std::to_string(i)}, {2, "Company"}, {19, "19961231"}}) + "\r\n";
    return bytes;
}

// The output of a run on an ordinary volume, for comparison.
std::string full_output(const char* program, const std::string& name, const std::string& data,
                        const std::string& second_name = "", const std::string& second = "")
{
    ScratchDir dir;
    dir.write(name, data);
    if (!second_name.empty())
        dir.write(second_name, second);
    OutputRun run = run_for_output(program, dir, {dir.prefix(), dir.file("out"), second_name.empty() ? "0" : "1"});
    EXPECT_EQ(run.status, 0);
    return run.output.value_or("");
}

TEST(FullVolume, BudgetSkipsEveryLine)
{
    SmallVolume volume(64 * 1024);
    SKIP_UNLESS_MOUNTED(volume);
    volume.dir.write("budget.ark", budget_data(20));
    volume.fill();
    ScratchDir elsewhere;
    OutputRun run = run_for_output(BUDGET_SUMMARY, elsewhere, {volume.dir.prefix(), elsewhere.file("out"), "0"});
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.output, "");
    ProgramRun check = run_program(
        ARK_INSPECT, {"check", "budget_summary", volume.dir.prefix(), elsewhere.file("out"), "0"}, elsewhere.file("console"));
    EXPECT_NE(check.console.find("budget_summary: error: the data directory's volume has "), std::string::npos)
        << check.console;
    EXPECT_NE(check.console.find("needs 512 bytes free before each piece of output\n  note: it is the data "
                                 "directory's volume that counts, not the output's\n"),
              std::string::npos)
        << check.console;
}

TEST(FullVolume, PortfolioWritesLineEndsAlone)
{
    SmallVolume volume(64 * 1024);
    SKIP_UNLESS_MOUNTED(volume);
    volume.dir.write("portfol.ark", portfolio_data(3));
    volume.dir.write("port2.ark", portfolio_data(2));
    volume.fill();
    ScratchDir elsewhere;
    OutputRun run = run_for_output(PORTFOLIO_LIST, elsewhere, {volume.dir.prefix(), elsewhere.file("out"), "1"});
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.output, "\r\n\r\n");  // one for each file, which is then given up
}

// ark_inspect's own output to a file on a volume that fills up part way
// through ends with 74, in every format, and never with 0.
TEST(FillingVolume, InspectOutputCutShortIsAFailure)
{
    SmallVolume volume(256 * 1024);
    SKIP_UNLESS_MOUNTED(volume);
    ScratchDir data;
    data.write("budget.ark", budget_data(20000));
    for (const char* format : {"table", "csv", "json", "sql"}) {
        const std::vector<std::string> commands[] = {{"records", "--format", format, data.file("budget.ark")},
                                                     {"report", "--format", format, data.prefix(), "0"}};
        for (std::vector<std::string> words : commands) {
            words.insert(words.begin(), {"-c", "exec \"$0\" \"$@\" >\"$OUT\"", ARK_INSPECT});
            ProgramRun run = run_program("/bin/sh", words, data.file("console"), {"OUT=" + volume.dir.file("out")});
            EXPECT_EQ(run.status, 74) << words[3] << " " << format << ": " << run.console;
            std::filesystem::remove(volume.dir.file("out"));
        }
    }
}

// A repair onto a volume too small for its copies stops with 2, says
// what was and was not written, and leaves no data file that is not whole
// and no partial copy.
TEST(FillingVolume, RepairLeavesOnlyWholeCopies)
{
    SmallVolume volume(64 * 1024);
    SKIP_UNLESS_MOUNTED(volume);
    ScratchDir source;
    const std::string portfolio = portfolio_data(3);
    source.write("portfol.ark", portfolio);
    source.write("budget.ark", budget_data(3000));  // about 134 KB
    ProgramRun run = run_program(ARK_INSPECT, {"repair", source.prefix(), volume.dir.file("copy")},
                                 source.file("console"));
    EXPECT_EQ(run.status, 2) << run.console;
    EXPECT_NE(run.console.find("not written: budget.ark"), std::string::npos) << run.console;
    for (const auto& entry : std::filesystem::directory_iterator(volume.dir.file("copy"))) {
        EXPECT_EQ(entry.path().filename(), "portfol.ark") << run.console;
        EXPECT_EQ(read_file(entry.path().string()), portfolio);
    }
}

// With the output on the same small volume, the volume fills up part way:
// the report must be a prefix of whole lines of the full report.
TEST(FillingVolume, BudgetKeepsWholeLines)
{
    const std::string data = budget_data(2000);  // 90 000 bytes, a report of 170 000
    const std::string full = full_output(BUDGET_SUMMARY, "budget.ark", data);
    SmallVolume volume(200 * 1024);
    SKIP_UNLESS_MOUNTED(volume);
    volume.dir.write("budget.ark", data);
    OutputRun run = run_for_output(BUDGET_SUMMARY, volume.dir, {volume.dir.prefix(), volume.dir.file("out"), "0"});
    EXPECT_EQ(run.status, 13);
    ASSERT_TRUE(run.output);
    EXPECT_LT(run.output->size(), full.size());
    EXPECT_EQ(run.output->size() % 85, 0u);
    EXPECT_EQ(full.substr(0, run.output->size()), *run.output);
}

TEST(FillingVolume, PortfolioKeepsWholeLines)
{
    const std::string data = portfolio_data(2000);  // 86 000 bytes, a listing of 204 000
    const std::string full = full_output(PORTFOLIO_LIST, "portfol.ark", data);
    SmallVolume volume(200 * 1024);
    SKIP_UNLESS_MOUNTED(volume);
    volume.dir.write("portfol.ark", data);
    OutputRun run = run_for_output(PORTFOLIO_LIST, volume.dir, {volume.dir.prefix(), volume.dir.file("out"), "0"});
    EXPECT_EQ(run.status, 13);
    ASSERT_TRUE(run.output);
    std::size_t whole = run.output->size() / 102 * 102;
    EXPECT_LT(whole, full.size());
    EXPECT_EQ(full.substr(0, whole), run.output->substr(0, whole));
    // What follows the whole lines, if anything, is columns of the next line
    // and its CR LF.
    std::string rest = run.output->substr(whole);
    if (!rest.empty()) {
        ASSERT_GE(rest.size(), 2u);
        EXPECT_EQ(rest.substr(rest.size() - 2), "\r\n");
        EXPECT_EQ(full.substr(whole, rest.size() - 2), rest.substr(0, rest.size() - 2));
    }
}

}  // namespace
