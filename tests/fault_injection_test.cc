// Both programs on the example data with the Nth free-space query reporting
// a nearly full volume, or the Nth output write failing, for N = 1, 2, 3 ...
// until a run completes untouched; each once as a single fault and once as
// a lasting one.
#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

struct Fault {
    const char* kind;  // "query" or "write"
    unsigned at;
    bool lasting;

    bool fails(unsigned call) const { return call == at || (lasting && call > at); }
    std::vector<std::string> environment() const
    {
        return {std::string("ARK_FAULT=") + kind, "ARK_FAULT_AT=" + std::to_string(at),
                std::string("ARK_FAULT_LASTING=") + (lasting ? "1" : "0")};
    }
};

OutputRun run_example(const char* program, const Fault* fault)
{
    ScratchDir dir;
    return run_for_output(program, dir, {EXAMPLE_DATA, dir.file("out"), "1"},
                          fault ? fault->environment() : std::vector<std::string>{});
}

// The report when the queries that the fault names report a full volume:
// one query before each line, and a refused line is left out.
std::string expected_report(const std::vector<std::string>& lines, const Fault& fault)
{
    std::string report;
    for (unsigned i = 0; i < lines.size(); ++i)
        if (!fault.fails(i + 1))
            report += lines[i];
    return report;
}

// The listing when the queries that the fault names report a full volume:
// one query before each of the 23 slots of a listed record; once one is
// refused, the record stops there, ends with CR LF, and the rest of its file
// is given up; in a later file, a record stops after its first slot.
std::string expected_listing(const std::vector<std::vector<std::string>>& files, const Fault& fault)
{
    static constexpr std::array<std::size_t, 23> widths{10, 0, 12, 8, 15, 15, 0, 0, 0, 0, 0, 0,
                                                        0,  0, 2,  0, 0,  15, 15, 8, 0, 0, 0};
    std::string listing;
    unsigned call = 0;
    bool space_ok = true;
    for (const auto& lines : files) {
        for (const std::string& line : lines) {
            std::size_t column = 0;
            for (std::size_t width : widths) {
                if (fault.fails(++call))
                    space_ok = false;
                else
                    listing += line.substr(column, width);
                column += width;
                if (!space_ok)
                    break;
            }
            listing += "\r\n";
            if (!space_ok)
                break;
        }
    }
    return listing;
}

// Runs the program with the fault at N = 1, 2, 3 ... until a run ends with 0;
// checks every run against `expected` (empty: any output, for write faults).
void sweep(const char* program, const char* kind, bool lasting,
           const std::function<std::string(const Fault&)>& expected, const std::string& full)
{
    for (unsigned at = 1;; ++at) {
        Fault fault{kind, at, lasting};
        OutputRun run = run_example(program, &fault);
        ASSERT_TRUE(run.output) << kind << " fault at " << at;
        if (run.status == 0) {
            // The fault came too late to touch the run, so nothing may be missing.
            EXPECT_EQ(*run.output, full) << kind << " fault at " << at << ": status 0 after a fault";
            EXPECT_GT(at, 1u);
            return;
        }
        ASSERT_EQ(run.status, 13) << kind << " fault at " << at;
        if (expected) {
            EXPECT_EQ(*run.output, expected(fault)) << kind << " fault at " << at << (lasting ? ", lasting" : "");
        }
        ASSERT_LT(at, 10000u) << "the runs never complete";
    }
}

TEST(FaultInjection, Budget)
{
    OutputRun clean = run_example(BUDGET_SUMMARY_FAULTY, nullptr);
    ASSERT_EQ(clean.status, 0);
    std::vector<std::string> lines = lines_of(*clean.output);
    for (bool lasting : {false, true}) {
        sweep(BUDGET_SUMMARY_FAULTY, "query", lasting,
              [&](const Fault& fault) { return expected_report(lines, fault); }, *clean.output);
        sweep(BUDGET_SUMMARY_FAULTY, "write", lasting, nullptr, *clean.output);
    }
}

TEST(FaultInjection, Portfolio)
{
    OutputRun clean = run_example(PORTFOLIO_LIST_FAULTY, nullptr);
    ASSERT_EQ(clean.status, 0);
    ScratchDir dir;  // the lines of each file, for the model of the rules
    OutputRun primary = run_for_output(PORTFOLIO_LIST_FAULTY, dir, {EXAMPLE_DATA, dir.file("out"), "0"});
    std::vector<std::string> all = lines_of(*clean.output);
    std::vector<std::string> first = lines_of(*primary.output);
    std::vector<std::vector<std::string>> files{first, {all.begin() + first.size(), all.end()}};
    for (bool lasting : {false, true}) {
        sweep(PORTFOLIO_LIST_FAULTY, "query", lasting,
              [&](const Fault& fault) { return expected_listing(files, fault); }, *clean.output);
        sweep(PORTFOLIO_LIST_FAULTY, "write", lasting, nullptr, *clean.output);
    }
}

}  // namespace
