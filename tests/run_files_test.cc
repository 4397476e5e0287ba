// A run that a step stops early leaves no data file or volume open, and
// its output open only until the output is closed: ark_inspect runs the
// programs' steps in its own process, one run after another.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "budget_run.h"
#include "fixtures.h"
#include "output_file.h"
#include "portfolio_run.h"

namespace {

// Each case runs a program's steps inside the test process on a file made to stop them at a chosen
// point, then compares the number of open descriptors with the number before. The count comes from
// /proc/self/fd and includes the descriptor that reads that folder, which is the same in both
// counts and so cancels out.
std::size_t open_descriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(StoppedRuns, LeaveNoFileOpen)
{
    const std::string rent = budget_record("Home", {{"700", "Rent", "May"}});
    struct Case {
        const char* name;
        ExitStatus (*steps)(const std::vector<std::string>&);
        std::string file, bytes, output, flag;
        ExitStatus status;
    };
    // The missing folder in "missing/out" is what keeps that output from being made, and the label
    // of 200 letters is what overruns its column.
    const Case cases[] = {
        {"a line break out of place", summarize_budget, "budget.ark", "\r\n\x1eHome\r\n", "out", "0", EXIT_BAD_LINE},
        {"no secondary file, after the primary is read", summarize_budget, "budget.ark", "\r\n" + rent + "\r\n", "out",
         "1", EXIT_NO_SECOND_FILE},
        {"an output that cannot be made, after the primary is open", summarize_budget, "budget.ark",
         "\r\n" + rent + "\r\n", "missing/out", "0", EXIT_NO_OUTPUT_FILE},
        {"a label too wide for its column, while the report is written", summarize_budget, "budget.ark",
         "\r\n" + budget_record("Home", {{"1", "c", std::string(200, 'L')}}) + "\r\n", "out", "0",
         EXIT_TEXT_TOO_LONG},
        {"no secondary file, after the primary is listed", list_portfolio, "portfol.ark",
         "\r\n" + portfolio_record({{0, "ACME"}}) + "\r\n", "out", "1", EXIT_NO_SECOND_FILE},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.write(c.file, c.bytes);
        std::size_t before = open_descriptors();
        // A stop arrives as a RunFailure carrying its status; steps that return normally leave
        // EXIT_OK here, which the comparison then shows.
        ExitStatus status = EXIT_OK;
        try {
            c.steps({dir.prefix(), dir.file(c.output), c.flag});
        } catch (const RunFailure& failure) {
            status = failure.status;
        }
        EXPECT_EQ(status, c.status) << c.name;
        // A stopped run may leave its output open, so it is closed before the second count.
        close_output_file();
        EXPECT_EQ(open_descriptors(), before) << c.name;
    }
}

}  // namespace
