// Both programs facing what only a POSIX system offers as an output, a data
// file or a command line: a device that is always full, a pipe named by its
// descriptor, a file-size limit, device nodes, symbolic links, a named pipe
// to read, and no words at all.
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"
#include "varied_budget_file.h"

extern char** environ;

namespace {

const std::string budget_data = "\r\n" + budget_record("Home", {{"1", "Rent", "May"}}) + "\r\n";
const std::string portfolio_data = "\r\n" + portfolio_record({{0, "x"}});

struct Program {
    const char* path;
    const char* primary;
    const char* secondary;
    const std::string& data;
};

const Program programs[] = {{BUDGET_SUMMARY, "budget.ark", "bud2.ark", budget_data},
                            {PORTFOLIO_LIST, "portfol.ark", "port2.ark", portfolio_data}};

int status_of(const Program& program, const ScratchDir& dir, const std::string& output,
              const char* flag)
{
    return run_program(program.path, {dir.prefix(), output, flag}, dir.file("console")).status;
}

TEST(PosixOutput, FullDeviceIsAFailedWrite)
{
    for (const Program& program : programs) {
        ScratchDir dir;
        dir.write(program.primary, program.data);
        EXPECT_EQ(status_of(program, dir, "/dev/full", "0"), 13) << program.path;
        // A missing secondary file still ends with its own status.
        EXPECT_EQ(status_of(program, dir, "/dev/full", "1"), 4) << program.path;
    }
    // So does a report whose text is too wide.
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", std::string(26, 'L')}}) + "\r\n");
    EXPECT_EQ(status_of(programs[0], dir, "/dev/full", "0"), 12);
}

// Output to a pipe whose reader has gone: the write fails, and the status says so.
TEST(PosixOutput, BrokenPipeIsAFailedWrite)
{
    for (const Program& program : programs) {
        ScratchDir dir;
        dir.write(program.primary, program.data);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        EXPECT_EQ(status_of(program, dir, "/dev/fd/" + std::to_string(ends[1]), "0"), 13)
            << program.path;
        close(ends[1]);
    }
}

// Output beyond the file-size limit (ulimit -f) is a failed write, not a
// signal that ends the run without its status.
TEST(PosixOutput, FileSizeLimitIsAFailedWrite)
{
    std::string budget = "\r\n";
    std::string portfolio = "\r\n";
    for (int i = 0; i < 20; ++i) {
        budget += budget_record("T", {{"1", "c", "label " + std::to_string(i)}}) + "\r\n";
        portfolio += portfolio_record({{0, std::to_string(i)}}) + "\r\n";
    }
    for (const Program& program : programs) {
        ScratchDir dir;
        dir.write(program.primary, program.path == programs[0].path ? budget : portfolio);
        // The limit is in blocks of 512 bytes; the output is over 1600 bytes.
        ProgramRun run = run_program("/bin/sh", under_ulimit("-f", 1, program.path, {dir.prefix(), dir.file("out"), "0"}),
                                     dir.file("console"));
        EXPECT_EQ(run.status, 13) << program.path;
        EXPECT_EQ(read_file(dir.file("out")).size(), 512u) << program.path;
    }
}

// Two nodes of one device are one file: a data file that is a node of the
// null device may not be the output /dev/null.
TEST(PosixOutput, AnotherNodeOfADataDeviceIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    struct stat null_device;
    ASSERT_EQ(stat("/dev/null", &null_device), 0);
    for (const Program& program : programs) {
        ScratchDir dir;
        ASSERT_EQ(mknod(dir.file(program.primary).c_str(), S_IFCHR | 0666, null_device.st_rdev), 0);
        EXPECT_EQ(status_of(program, dir, "/dev/null", "0"), 3) << program.path;
    }
}

// A loop device over a file of zeros, detached again at the end.
struct LoopDevice {
    std::string path;  // empty when none could be attached
    std::string console;
    explicit LoopDevice(const ScratchDir& dir) : console(dir.file("losetup"))
    {
        dir.write("disk", std::string(64 * 1024, '\0'));
        ProgramRun run = run_program("/bin/sh", {"-c", "losetup --find --show \"$0\"", dir.file("disk")},
                                     console);
        if (run.status == 0 && run.console.starts_with("/dev/"))
            path = run.console.substr(0, run.console.find('\n'));
    }
    ~LoopDevice()
    {
        if (!path.empty())
            run_program("/bin/sh", {"-c", "losetup -d \"$0\"", path}, console);
    }
};

// A block device and a character device with the same number are two
// devices: the output may be a block device whose number a character node
// among the data files has, but not one that a block node there names.
TEST(PosixOutput, OtherKindOfDeviceWithTheSameNumberIsAnotherFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "loop devices and device nodes need root";
    for (const Program& program : programs) {
        ScratchDir dir;
        LoopDevice loop(dir);
        if (loop.path.empty())
            GTEST_SKIP() << "no loop device can be attached here";
        struct stat device;
        ASSERT_EQ(stat(loop.path.c_str(), &device), 0);
        dir.write(program.primary, program.data);
        ASSERT_EQ(mknod(dir.file(program.secondary).c_str(), S_IFBLK | 0666, device.st_rdev), 0);
        EXPECT_EQ(status_of(program, dir, loop.path, "0"), 3) << program.path;
        std::filesystem::remove(dir.file(program.secondary));
        ASSERT_EQ(mknod(dir.file(program.secondary).c_str(), S_IFCHR | 0666, device.st_rdev), 0);
        ASSERT_EQ(status_of(program, dir, dir.file("expected"), "0"), 0) << program.path;
        EXPECT_EQ(status_of(program, dir, loop.path, "0"), 0) << program.path;
        std::string expected = read_file(dir.file("expected"));
        EXPECT_EQ(read_file(loop.path).substr(0, expected.size()), expected) << program.path;
    }
}

// A data file that is a named pipe is read once, as it comes, in one
// thread, its texts kept as they pass: the output is that of a stored file.
TEST(PosixInput, NamedPipeAsADataFile)
{
    const std::string budget = varied_budget_file(3, 300000, 1000);
    const std::pair<const Program&, const std::string&> cases[] = {{programs[0], budget},
                                                                  {programs[1], portfolio_data}};
    for (const auto& [program, data] : cases) {
        ScratchDir dir;
        dir.write(program.primary, data);
        ASSERT_EQ(status_of(program, dir, dir.file("expected"), "0"), 0) << program.path;
        std::filesystem::remove(dir.file(program.primary));
        ASSERT_EQ(mkfifo(dir.file(program.primary).c_str(), 0644), 0);
        std::thread writer([&] { std::ofstream(dir.file(program.primary), std::ios::binary) << data; });
        EXPECT_EQ(status_of(program, dir, dir.file("out"), "0"), 0) << program.path;
        writer.join();
        EXPECT_EQ(read_file(dir.file("out")), read_file(dir.file("expected"))) << program.path;
    }
}

// A program started with no words at all, not even its own name, has no
// three arguments.
TEST(PosixCommandLine, NoWordsAtAllIsAUsageError)
{
    for (const Program& program : programs) {
        char* no_words[] = {nullptr};
        pid_t child;
        ASSERT_EQ(posix_spawn(&child, program.path, nullptr, nullptr, no_words, environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << program.path;
        EXPECT_EQ(WEXITSTATUS(status), 1) << program.path;
    }
}

TEST(PosixOutput, SymbolicLinkToADataFileIsRefused)
{
    for (const Program& program : programs) {
        ScratchDir dir;
        dir.write(program.primary, program.data);
        dir.write(program.secondary, program.data);
        std::filesystem::create_symlink(dir.file(program.primary), dir.file("link"));
        std::filesystem::create_symlink(dir.file(program.secondary), dir.file("link2"));
        EXPECT_EQ(status_of(program, dir, dir.file("link"), "0"), 3) << program.path;
        EXPECT_EQ(status_of(program, dir, dir.file("link2"), "1"), 3) << program.path;
        EXPECT_EQ(read_file(dir.file(program.primary)), program.data);
        EXPECT_EQ(read_file(dir.file(program.secondary)), program.data);
    }
}

}  // namespace

namespace {

// ark_inspect is read by people through pagers and head: a reader that
// goes away ends it without a word.
TEST(PosixOutput, InspectEndsQuietlyAtAClosedPipe)
{
    ScratchDir dir;
    std::string data = "\r\n";
    for (int i = 0; i < 5000; ++i)
        data += budget_record("T", {{"1", "c", "label " + std::to_string(i)}}) + "\r\n";
    dir.write("budget.ark", data);
    ProgramRun run = run_program("/bin/sh", {"-c", "\"$0\" records --format csv \"$1\" | head -c 1 >/dev/null",
                                             ARK_INSPECT, dir.file("budget.ark")},
                                 dir.file("console"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
}

}  // namespace
