// Both programs on the example data with the Nth free-space query reporting
// a nearly full volume, or the Nth data-file read, output write or
// allocation failing, for N = 1, 2, 3 ... until a run completes untouched;
// each once as a single fault and once as a lasting one.
#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

struct Fault {
    const char* kind;  // "query", "read", "write" or "memory"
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

// Runs the program with the fault at N = 1, 2, 3 ... until a run ends with
// 0, and hands every other run to `check`.
void sweep_runs(const char* program, const char* kind, bool lasting, const std::string& full,
                const std::function<void(const Fault&, const OutputRun&)>& check)
{
    for (unsigned at = 1;; ++at) {
        Fault fault{kind, at, lasting};
        OutputRun run = run_example(program, &fault);
        if (run.status == 0) {
            EXPECT_EQ(run.output, full) << kind << " fault at " << at << ": status 0 after a fault";
            EXPECT_GT(at, 1u);
            return;
        }
        check(fault, run);
        ASSERT_LT(at, 10000u) << "the runs never complete";
    }
}

// A refused query or a failed write ends the run with 13; `expected` (empty:
// any output, for write faults) gives the output.
void sweep(const char* program, const char* kind, bool lasting,
           const std::function<std::string(const Fault&)>& expected, const std::string& full)
{
    sweep_runs(program, kind, lasting, full, [&](const Fault& fault, const OutputRun& run) {
        EXPECT_EQ(run.status, 13) << kind << " fault at " << fault.at;
        ASSERT_TRUE(run.output) << kind << " fault at " << fault.at;
        if (expected) {
            EXPECT_EQ(*run.output, expected(fault)) << kind << " fault at " << fault.at
                                                    << (lasting ? ", lasting" : "");
        }
    });
}

// A failed read is never the end of the file: it ends the run with the
// status of the file it was reading, the primary file's reads coming first.
// The budget report is then not written at all, and a listing keeps the
// lines written before.
void sweep_reads(const char* program, bool lasting, const std::string& full, bool keeps_lines)
{
    int last_status = 2;
    sweep_runs(program, "read", lasting, full, [&](const Fault& fault, const OutputRun& run) {
        EXPECT_TRUE(run.status == last_status || run.status == 4) << "read fault at " << fault.at
                                                                  << ": status " << run.status;
        last_status = run.status;
        ASSERT_TRUE(run.output) << "read fault at " << fault.at;
        if (keeps_lines)
            EXPECT_EQ(*run.output, full.substr(0, run.output->size())) << "read fault at " << fault.at;
        else
            EXPECT_EQ(*run.output, "") << "read fault at " << fault.at;
    });
    EXPECT_EQ(last_status, 4) << "no fault reached the secondary file";
}

// Memory that runs out ends the run with a status for it, never with a
// crash; output written before stays (early on there is no output file yet).
void sweep_allocations(const char* program, bool lasting, const std::string& full, int lowest)
{
    sweep_runs(program, "memory", lasting, full, [&](const Fault& fault, const OutputRun& run) {
        EXPECT_GE(run.status, lowest) << "allocation fault at " << fault.at;
        EXPECT_LE(run.status, 11) << "allocation fault at " << fault.at;
        std::string output = run.output.value_or("");
        EXPECT_EQ(output, full.substr(0, output.size())) << "allocation fault at " << fault.at;
    });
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
        sweep_reads(BUDGET_SUMMARY_FAULTY, lasting, *clean.output, false);
        sweep_allocations(BUDGET_SUMMARY_FAULTY, lasting, *clean.output, 7);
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
        sweep_reads(PORTFOLIO_LIST_FAULTY, lasting, *clean.output, true);
        sweep_allocations(PORTFOLIO_LIST_FAULTY, lasting, *clean.output, 11);
    }
}

}  // namespace
