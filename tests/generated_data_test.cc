// Both programs on a data directory from the benchmark data generator.
#include <sstream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

// Generates one data directory, then runs both programs over it in turn, checking that each exits
// with 0 and writes over a thousand lines of its own fixed width.
TEST(GeneratedData, IsAcceptedByBothPrograms)
{
    ScratchDir dir;
    // The generator takes the bare directory, while the programs below take a prefix that ends
    // with the separator.
    ProgramRun made = run_program(MAKE_ARK_DATA, {"--size", "200000", dir.path.string()}, dir.file("console"));
    ASSERT_EQ(made.status, 0) << made.console;

    OutputRun report = run_for_output(BUDGET_SUMMARY, dir, {dir.prefix(), dir.file("out"), "1"});
    ASSERT_EQ(report.status, 0);
    std::vector<std::string> report_lines = lines_of(*report.output);
    EXPECT_GT(report_lines.size(), 1000u);
    // The line ends count here: 83 columns and 2 bytes make 85.
    for (const std::string& line : report_lines)
        ASSERT_EQ(line.size(), 85u) << line;  // 25 + 20 + 25 + 13 columns, CR LF

    OutputRun listing = run_for_output(PORTFOLIO_LIST, dir, {dir.prefix(), dir.file("out"), "1"});
    ASSERT_EQ(listing.status, 0);
    std::vector<std::string> listing_lines = lines_of(*listing.output);
    EXPECT_GT(listing_lines.size(), 1000u);
    // ASSERT stops at the first line of another width, so a layout change gives one failure, not
    // thousands.
    for (const std::string& line : listing_lines)
        ASSERT_EQ(line.size(), 102u) << line;
}

}  // namespace
