// budget_summary on files large enough to be scanned in threads: the same
// report and status for every thread count, with every hard place of a
// file on a chunk boundary.
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "parallel_scan.h"
#include "run_program.h"
#include "varied_budget_file.h"

namespace {

constexpr std::size_t THREADED_SIZE = THREADED_MIN_BYTES + 3 * CHUNK_BYTES / 2;

OutputRun run_with_threads(const ScratchDir& dir, const std::string& threads, const char* secondary = "1")
{
    return run_for_output(BUDGET_SUMMARY, dir, {dir.prefix(), dir.file("out"), secondary},
                          {"ARK_THREADS=" + threads});
}

TEST(ThreadedRuns, SameReportForEveryThreadCount)
{
    ScratchDir dir;
    dir.write("budget.ark", varied_budget_file(11, THREADED_SIZE, CHUNK_BYTES));
    dir.write("bud2.ark", varied_budget_file(12, THREADED_SIZE + 777, CHUNK_BYTES));
    OutputRun serial = run_with_threads(dir, "1");
    ASSERT_EQ(serial.status, 0);
    ASSERT_GT(lines_of(*serial.output).size(), 100u);
    // 0 and words that are no count leave the count to the processors.
    for (const char* threads : {"2", "3", "8", "16", "0", "many"}) {
        OutputRun run = run_with_threads(dir, threads);
        EXPECT_EQ(run.status, 0) << threads << " threads";
        EXPECT_EQ(run.output, serial.output) << threads << " threads";
    }
}

struct BadFile {
    const char* name;
    std::map<std::size_t, Cut> primary;
    std::optional<std::map<std::size_t, Cut>> secondary;  // none: not read
};

TEST(ThreadedRuns, ForbiddenLineBreakInAnyChunk)
{
    const std::size_t last = THREADED_SIZE / CHUNK_BYTES;
    const BadFile cases[] = {
        {"in the last chunk", {{last, Cut::BAD_LINE}}, std::nullopt},
        {"in two chunks", {{2, Cut::BAD_LINE}, {4, Cut::BAD_LINE}}, std::nullopt},
        {"after a decoy record start", {{3, Cut::DECOY}}, std::nullopt},
        {"in the secondary file's last chunk", {}, {{{last, Cut::BAD_LINE}}}},
    };
    for (const BadFile& bad : cases) {
        ScratchDir dir;
        dir.write("budget.ark", varied_budget_file(21, THREADED_SIZE, CHUNK_BYTES, bad.primary));
        if (bad.secondary)
            dir.write("bud2.ark", varied_budget_file(22, THREADED_SIZE, CHUNK_BYTES, *bad.secondary));
        for (const char* threads : {"1", "2", "3", "8", "16"}) {
            OutputRun run = run_with_threads(dir, threads, bad.secondary ? "1" : "0");
            EXPECT_EQ(run.status, EXIT_BAD_LINE) << bad.name << ", " << threads << " threads";
            EXPECT_EQ(run.output, "") << bad.name << ", " << threads << " threads";
        }
    }
}

// The shell's words that run budget_summary with a memory limit: `ulimit
// -v` for the address space or `ulimit -d` for the data segment.
std::vector<std::string> limited(const ScratchDir& dir, const char* limit, unsigned kilobytes)
{
    return under_ulimit(limit, kilobytes, BUDGET_SUMMARY, {dir.prefix(), dir.file("out"), "0"});
}

OutputRun run_within(const ScratchDir& dir, const char* limit, unsigned kilobytes, const char* threads)
{
    return run_for_output("/bin/sh", dir, limited(dir, limit, kilobytes), {std::string("ARK_THREADS=") + threads});
}

// The least limit, to 16 KB, at which one thread ends with status 0. Below
// the least limit the loader needs, the loader fails and says so.
unsigned one_thread_minimum(const ScratchDir& dir, const char* limit)
{
    unsigned fails = 1024, works = 1024 * 1024;
    while (works - fails > 16) {
        unsigned middle = fails + (works - fails) / 2;
        ProgramRun run = run_program("/bin/sh", limited(dir, limit, middle), dir.file("console"), {"ARK_THREADS=1"});
        (run.status == 0 ? works : fails) = middle;
    }
    return works;
}

// Files whose items are all distinct, where threads would take memory
// for every key they make, and an ordinary one: from the least limit of the
// address space or of the data segment at which one thread finishes
// upwards, every count of threads ends with one thread's status and report.
TEST(ThreadedRuns, MemoryLimitsEndAsInOneThread)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need a vast address space";
#endif
    std::string distinct = "\r\n";
    for (int i = 0; distinct.size() < THREADED_SIZE; ++i)
        distinct += std::string(200, 'd') + budget_record("Account", {{"1.25", "Class", "Item " + std::to_string(i)}})
            + "\r\n";
    const std::string ordinary = varied_budget_file(5, THREADED_SIZE, CHUNK_BYTES);
    // The data segment's limit takes the same path: a few steps of it.
    const std::tuple<const char*, const std::string&, const char*, unsigned> cases[] = {
        {"distinct items", distinct, "-v", 128},
        {"an ordinary file", ordinary, "-v", 128},
        {"an ordinary file", ordinary, "-d", 1024},
    };
    for (const auto& [name, bytes, kind, step] : cases) {
        ScratchDir dir;
        dir.write("budget.ark", bytes);
        unsigned minimum = one_thread_minimum(dir, kind);
        for (unsigned limit = minimum; limit <= minimum + 2048; limit += step) {
            OutputRun one = run_within(dir, kind, limit, "1");
            for (const char* threads : {"2", "8"}) {
                OutputRun run = run_within(dir, kind, limit, threads);
                std::string where = std::string(name) + ", ulimit " + kind + " " + std::to_string(limit) + ", "
                    + threads + " threads";
                EXPECT_EQ(run.status, one.status) << where;
                EXPECT_EQ(run.output, one.output) << where;
            }
        }
    }
}

}  // namespace
