// ark_inspect repair writing into a directory that someone else may
// control: links planted in it, or in place of it, are never followed; it
// must lie apart from the source; its copies are never wider open than
// their sources; and a copy that stops, for a full volume or an interrupt,
// leaves no data file that is not whole.
#include <csignal>
#include <filesystem>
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

}  // namespace
