// budget_summary on files large enough to be scanned in threads: the same
// report and status for every thread count, with every hard place of a
// file on a chunk boundary.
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

}  // namespace
