// ark_inspect repair writing into a directory that someone else may
// control: links planted in it, or in place of it, are never followed; it
// must lie apart from the source; its copies are never wider open than
// their sources; and a copy that stops, for a full volume or an interrupt,
// leaves no data file that is not whole.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"
#include "varied_budget_file.h"

namespace fs = std::filesystem;

namespace {

const std::string rent = "\r\n" + budget_record("Home", {{"1,250.00", "Rent", "May"}}) + "\r\n";

ProgramRun repair(const ScratchDir& work, const std::string& source, const std::string& destination)
{
    return run_program(ARK_INSPECT, {"repair", source, destination}, work.file("console"));
}

// The names in the directory, "." and ".." left out.
std::vector<std::string> names_in(const std::string& directory)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A sound budget file of at least `size` bytes, made fast: one record
// over and over, far more than a repair copies before a test acts on it.
std::string large_budget_file(std::size_t size)
{
    const std::string record = budget_record("Home", {{"1,250.00", "Rent", "May"}, {"80.00", "Power", "May"}}) + "\r\n";
    std::string bytes = "\r\n";
    bytes.reserve(size + record.size());
    while (bytes.size() < size)
        bytes += record;
    return bytes;
}

// A repair started in a child of its own, its console in the work
// directory's file "console", with one signal ignored from the start (as
// nohup and a shell's background jobs leave it) where one is given.
pid_t start_repair(const ScratchDir& work, const std::string& source, const std::string& copy, int ignored = 0)
{
    pid_t child = fork();
    if (child == 0) {
        int console = open(work.file("console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(console, 1);
        dup2(console, 2);
        if (ignored != 0)
            signal(ignored, SIG_IGN);
        std::string program = ARK_INSPECT;
        execl(program.c_str(), program.c_str(), "repair", source.c_str(), copy.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Waits until a file stands in the copy's directory, so that the copy is
// being written, or the repair has ended.
// @return false when it ended first, with its status in `status`
bool copy_begins(pid_t child, const std::string& copy, int& status)
{
    while (!fs::exists(copy) || names_in(copy).empty()) {
        if (waitpid(child, &status, WNOHANG) == child)
            return false;
        usleep(100);
    }
    return true;
}

TEST(RepairSafety, ADestinationThatIsALinkIsRefused)
{
    ScratchDir source, work;
    source.write("budget.ark", rent);
    fs::create_directory(work.file("elsewhere"));
    fs::create_directory_symlink(work.file("elsewhere"), work.file("link"));
    EXPECT_EQ(repair(work, source.prefix(), work.file("link")).status, 2);
    EXPECT_TRUE(names_in(work.file("elsewhere")).empty());
}

// By identity, not by spelling: through a link to the source too.
TEST(RepairSafety, ADestinationInTheSourceIsRefused)
{
    ScratchDir source, work;
    source.write("budget.ark", rent);
    fs::create_directory_symlink(source.path, work.file("same"));
    for (const std::string& destination : {source.file("copy"), work.file("same") + "/copy", source.file("a/b")}) {
        ProgramRun run = repair(work, source.prefix(), destination);
        EXPECT_EQ(run.status, 2) << destination << ": " << run.console;
        EXPECT_TRUE(says(run, "the destination lies in the source's directory")) << run.console;
        EXPECT_FALSE(fs::exists(source.file("copy"))) << destination;
    }
}

TEST(RepairSafety, NothingIsMadeWithoutADataFile)
{
    ScratchDir work;
    fs::create_directory(work.file("empty"));
    EXPECT_EQ(repair(work, work.file("empty") + "/", work.file("new")).status, 2);
    EXPECT_FALSE(fs::exists(work.file("new")));
}

TEST(RepairSafety, CopiesAreNoWiderOpenThanTheirSources)
{
    ScratchDir source, work;
    source.write("budget.ark", rent);
    source.write("portfol.ark", "\r\n" + portfolio_record({{0, "A"}}) + "\r\n");
    ASSERT_EQ(chmod(source.file("budget.ark").c_str(), 0600), 0);
    ASSERT_EQ(chmod(source.file("portfol.ark").c_str(), 0640), 0);
    ASSERT_EQ(repair(work, source.prefix(), work.file("copy")).status, 0);
    struct stat status;
    ASSERT_EQ(stat(work.file("copy/budget.ark").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777 & ~0600, 0u);
    ASSERT_EQ(stat(work.file("copy/portfol.ark").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777 & ~0640, 0u);
}

// A directory, a device or a named pipe under a data file's name is no
// data file: refused at once, a pipe without waiting for a writer.
TEST(RepairSafety, ASourceThatIsNoStoredFileIsRefused)
{
    ScratchDir work;
    for (const char* kind : {"directory", "device", "named pipe"}) {
        ScratchDir source;
        source.write("portfol.ark", "\r\n" + portfolio_record({{0, "A"}}) + "\r\n");
        if (kind == std::string("directory"))
            fs::create_directory(source.file("budget.ark"));
        else if (kind == std::string("device"))
            fs::create_symlink("/dev/zero", source.file("budget.ark"));
        else
            ASSERT_EQ(mkfifo(source.file("budget.ark").c_str(), 0600), 0);
        fs::remove_all(work.file("copy"));
        ProgramRun run = repair(work, source.prefix(), work.file("copy"));
        EXPECT_EQ(run.status, 2) << kind << ": " << run.console;
        EXPECT_TRUE(says(run, "budget.ark: ")) << kind << ": " << run.console;
        EXPECT_FALSE(fs::exists(work.file("copy"))) << kind;
    }
}

// Another process plants links under the copy's names, the data file's
// and the partial copy's, taking away what stands there first, over and
// over while repairs run: the file they point at is never written.
TEST(RepairSafety, APlantedLinkIsNeverFollowed)
{
    ScratchDir source, work;
    source.write("budget.ark", rent);
    work.write("target", "kept");
    for (int round = 0; round < 50; ++round) {
        std::string copy = work.file("copy" + std::to_string(round));
        fs::create_directory(copy);
        pid_t racer = fork();
        ASSERT_GE(racer, 0);
        if (racer == 0) {
            for (;;)
                for (const char* name : {"budget.ark", ".budget.ark.partial"}) {
                    std::string path = copy + "/" + name;
                    // Either may fail, as the repair makes and renames its files.
                    unlink(path.c_str());
                    [[maybe_unused]] bool planted = symlink(work.file("target").c_str(), path.c_str()) == 0;
                }
        }
        repair(work, source.prefix(), copy);
        kill(racer, SIGKILL);
        waitpid(racer, nullptr, 0);
        ASSERT_EQ(read_file(work.file("target")), "kept") << "round " << round;
    }
}

// An interrupt in the middle of a large copy ends the run as an interrupt
// does, and leaves nothing partial: a data file in the copy is whole.
// A copy whose sync or close fails may not be on the volume as written: it
// never takes its data file's name, and its partial file is gone.
TEST(RepairSafety, ACopyThatCannotBeSyncedOrClosedIsNotKept)
{
    for (const char* kind : {"sync", "close"}) {
        ScratchDir source, work;
        source.write("budget.ark", rent);
        ProgramRun run = run_program(ARK_INSPECT_FAULTY, {"repair", source.prefix(), work.file("copy")},
                                     work.file("console"), {std::string("ARK_FAULT=") + kind});
        EXPECT_EQ(run.status, 2) << kind << ": " << run.console;
        EXPECT_TRUE(says(run, "budget.ark: Input/output error")) << kind << ": " << run.console;
        if (fs::exists(work.file("copy"))) {
            EXPECT_TRUE(names_in(work.file("copy")).empty()) << kind;
        }
    }
}

// Whoever owns the destination may put a link in place of a copy once it
// has its name: the check of the copy, which reads it by path, is then not
// made, and the repair does not end as if it had been.
TEST(RepairSafety, ACopyReplacedAfterItIsWrittenIsNotChecked)
{
    ScratchDir source, work;
    source.write("budget.ark", rent);
    ProgramRun run = run_program(ARK_INSPECT_FAULTY, {"repair", source.prefix(), work.file("copy")},
                                 work.file("console"), {"ARK_FAULT=swap"});
    EXPECT_EQ(run.status, 2) << run.console;
    EXPECT_TRUE(says(run, work.file("copy") + "/budget.ark: was replaced after it was written, by another process"))
        << run.console;
    EXPECT_FALSE(says(run, "the check of the copy follows")) << run.console;
}

TEST(RepairSafety, AnInterruptedCopyLeavesNoPartialFile)
{
    ScratchDir source, work;
    const std::string bytes = varied_budget_file(7, 20'000'000, 997);
    source.write("budget.ark", bytes);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string program = ARK_INSPECT, copy = work.file("copy"), from = source.prefix();
        execl(program.c_str(), program.c_str(), "repair", from.c_str(), copy.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Once a file stands in the copy's directory, it is being written.
    while (!fs::exists(work.file("copy")) || names_in(work.file("copy")).empty())
        usleep(100);
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    for (const std::string& name : names_in(work.file("copy"))) {
        ASSERT_EQ(name, "budget.ark");
        EXPECT_TRUE(read_file(work.file("copy/budget.ark")) == bytes) << "a copy cut short";
    }
}

// A signal in the middle of a copy ends the run as that signal does, after
// the line that says what was written, unless the caller had it ignored:
// then the copy goes on, and is whole.
TEST(RepairSafety, ASignalStopsTheCopyUnlessTheCallerIgnoresIt)
{
    struct Case {
        const char* name;
        int signal;
        bool ignored;
    };
    const Case cases[] = {
        {"interrupt", SIGINT, false},
        {"request to end", SIGTERM, false},
        {"hang-up", SIGHUP, false},
        {"hang-up under nohup", SIGHUP, true},
        {"interrupt of a background job", SIGINT, true},
    };
    const std::string bytes = large_budget_file(20'000'000);
    ScratchDir source;
    source.write("budget.ark", bytes);
    for (const Case& c : cases) {
        ScratchDir work;
        const std::string copy = work.file("copy");
        pid_t child = start_repair(work, source.prefix(), copy, c.ignored ? c.signal : 0);
        int status = 0;
        ASSERT_TRUE(copy_begins(child, copy, status)) << c.name << ": ended with " << status << ": "
                                                      << read_file(work.file("console"));
        kill(child, c.signal);
        waitpid(child, &status, 0);
        const std::string console = read_file(work.file("console"));
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status)) << c.name << ": status " << status << ": " << console;
            EXPECT_EQ(names_in(copy), std::vector<std::string>{"budget.ark"}) << c.name;
            EXPECT_TRUE(read_file(copy + "/budget.ark") == bytes) << c.name << ": the copy is not whole";
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": status " << status;
        // Only a signal that comes late, once the copy is whole and its
        // check has begun, finds the copy written; it stops the check.
        bool written = names_in(copy) == std::vector<std::string>{"budget.ark"};
        EXPECT_TRUE(written || names_in(copy).empty()) << c.name << ": a partial copy is left";
        if (written) {
            EXPECT_TRUE(read_file(copy + "/budget.ark") == bytes) << c.name << ": the copy is not whole";
            EXPECT_NE(console.find("the check of the copy follows"), std::string::npos)
                << c.name << ": the copy went on after the signal: " << console;
        } else {
            EXPECT_NE(console.find("ark_inspect: repair stopped: written whole: none; not written: budget.ark"),
                      std::string::npos)
                << c.name << ": " << console;
        }
    }
}

// A source that something writes to while it is copied gives no copy:
// what was read of it is neither its old bytes nor its new.
TEST(RepairSafety, ASourceWrittenWhileItIsCopiedGivesNoCopy)
{
    struct Case {
        const char* name;
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"cut to nothing", [](const std::string& path) { fs::resize_file(path, 0); }},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << std::string(1 << 20, 'x'); }},
        {"one byte written over", [](const std::string& path) {
             int file = open(path.c_str(), O_WRONLY);
             ASSERT_EQ(pwrite(file, "\x1e", 1, 10'000'000), 1);
             close(file);
         }},
    };
    const std::string bytes = large_budget_file(20'000'000);
    for (const Case& c : cases) {
        ScratchDir source, work;
        source.write("budget.ark", bytes);
        const std::string copy = work.file("copy");
        pid_t child = start_repair(work, source.prefix(), copy);
        int status = 0;
        ASSERT_TRUE(copy_begins(child, copy, status)) << c.name;
        c.change(source.file("budget.ark"));
        waitpid(child, &status, 0);
        const std::string console = read_file(work.file("console"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.name << ": status " << status << ": " << console;
        EXPECT_NE(console.find("budget.ark: changed while it was read: copy again when nothing writes to it"),
                  std::string::npos)
            << c.name << ": " << console;
        EXPECT_TRUE(names_in(copy).empty()) << c.name;
    }
}

// The file-size limit fails the copy's write as a full volume does: the
// copy ends there, with what it had read let go, and leaves nothing;
// an export to a file ends with the status of a failed output.
TEST(RepairSafety, TheFileSizeLimitEndsTheCopyAtItsFirstFailedWrite)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs a vast address space";
#endif
    ScratchDir source, work;
    source.write("budget.ark", large_budget_file(48'000'000));
    // A mebibyte of file, and an address space far smaller than the source.
    const std::string limits = "ulimit -f 2048 && ulimit -v 40000 && exec \"$0\" \"$@\"";
    ProgramRun run = run_program("/bin/sh", {"-c", limits, ARK_INSPECT, "repair", source.prefix(), work.file("copy")},
                                 work.file("console"));
    EXPECT_EQ(run.status, 2) << run.console;
    EXPECT_TRUE(says(run, "budget.ark: cannot be copied to " + work.file("copy") + "/budget.ark: File too large"))
        << run.console;
    EXPECT_TRUE(says(run, "repair stopped: written whole: none; not written: budget.ark")) << run.console;
    EXPECT_TRUE(names_in(work.file("copy")).empty());
    ProgramRun exported = run_program(
        "/bin/sh", {"-c", limits + " >" + work.file("export"), ARK_INSPECT, "records", "--format", "csv",
                    source.file("budget.ark")},
        work.file("console"));
    EXPECT_EQ(exported.status, 74) << exported.console;
    EXPECT_TRUE(says(exported, "ark_inspect: standard output: File too large")) << exported.console;
}

// A repair killed outright leaves its partial copy, hidden from a listing;
// the next repair into that directory names it, and how to remove it.
TEST(RepairSafety, APartialCopyThatAKilledRepairLeftIsNamed)
{
    ScratchDir source, work;
    source.write("budget.ark", large_budget_file(20'000'000));
    const std::string copy = work.file("copy");
    pid_t child = start_repair(work, source.prefix(), copy);
    int status = 0;
    ASSERT_TRUE(copy_begins(child, copy, status));
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ASSERT_EQ(names_in(copy), std::vector<std::string>{".budget.ark.partial"});
    ProgramRun again = repair(work, source.prefix(), copy);
    EXPECT_EQ(again.status, 2) << again.console;
    EXPECT_TRUE(says(again, "and it holds .budget.ark.partial, a partial copy that a repair stopped by force left: rm "
                                + copy + "/.budget.ark.partial removes it"))
        << again.console;
}

}  // namespace
