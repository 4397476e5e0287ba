// Both programs on the example data with the Nth free-space query reporting
// a nearly full volume, or the Nth data-file read, output write or
// allocation failing, for N = 1, 2, 3 ... until a run completes untouched;
// each once as a single fault and once as a lasting one.
#include <algorithm>
#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "parallel_scan.h"
#include "run_program.h"
#include "varied_budget_file.h"

namespace {

struct Fault {
    const char* kind;  // "query", "read", "write", "empty-write" or "memory"
    unsigned at;
    bool lasting;

    bool fails(unsigned call) const { return call == at || (lasting && call > at); }
    std::vector<std::string> environment() const
    {
        return {std::string("ARK_FAULT=") + kind, "ARK_FAULT_AT=" + std::to_string(at),
                std::string("ARK_FAULT_LASTING=") + (lasting ? "1" : "0")};
    }
};

// A program on a data directory, the faults tried every `stride` calls.
struct Subject {
    const char* program;
    std::string data = EXAMPLE_DATA;
    std::vector<std::string> environment = {};
    unsigned stride = 1;
};

OutputRun run_example(const Subject& subject, const Fault* fault)
{
    ScratchDir dir;
    std::vector<std::string> environment = subject.environment;
    if (fault)
        for (const std::string& setting : fault->environment())
            environment.push_back(setting);
    return run_for_output(subject.program, dir, {subject.data, dir.file("out"), "1"}, environment);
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
void sweep_runs(const Subject& subject, const char* kind, bool lasting, const std::string& full,
                const std::function<void(const Fault&, const OutputRun&)>& check)
{
    for (unsigned at = 1;; at += subject.stride) {
        Fault fault{kind, at, lasting};
        OutputRun run = run_example(subject, &fault);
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
void sweep(const Subject& subject, const char* kind, bool lasting,
           const std::function<std::string(const Fault&)>& expected, const std::string& full)
{
    sweep_runs(subject, kind, lasting, full, [&](const Fault& fault, const OutputRun& run) {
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
void sweep_reads(const Subject& subject, bool lasting, const std::string& full, bool keeps_lines)
{
    int last_status = 2;
    sweep_runs(subject, "read", lasting, full, [&](const Fault& fault, const OutputRun& run) {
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
void sweep_allocations(const Subject& subject, bool lasting, const std::string& full, int lowest)
{
    sweep_runs(subject, "memory", lasting, full, [&](const Fault& fault, const OutputRun& run) {
        EXPECT_GE(run.status, lowest) << "allocation fault at " << fault.at;
        EXPECT_LE(run.status, 11) << "allocation fault at " << fault.at;
        std::string output = run.output.value_or("");
        EXPECT_EQ(output, full.substr(0, output.size())) << "allocation fault at " << fault.at;
    });
}

TEST(FaultInjection, Budget)
{
    const Subject budget{BUDGET_SUMMARY_FAULTY};
    OutputRun clean = run_example(budget, nullptr);
    ASSERT_EQ(clean.status, 0);
    std::vector<std::string> lines = lines_of(*clean.output);
    for (bool lasting : {false, true}) {
        sweep(budget, "query", lasting, [&](const Fault& fault) { return expected_report(lines, fault); },
              *clean.output);
        sweep(budget, "write", lasting, nullptr, *clean.output);
        sweep(budget, "empty-write", lasting, nullptr, *clean.output);
        sweep_reads(budget, lasting, *clean.output, false);
        sweep_allocations(budget, lasting, *clean.output, 7);
    }
}

// Files large enough to be scanned in threads: a read that fails in any
// thread ends the run with its file's status, and memory that runs out
// ends it with a memory status, or not at all where the scan can go on in
// one thread once the others have given their memory back. A single fault
// can be got over that way, so those runs are tried at every stride up to
// where lasting faults no longer reach.
TEST(FaultInjection, BudgetInThreads)
{
    ScratchDir data;
    data.write("budget.ark", varied_budget_file(31, THREADED_MIN_BYTES + CHUNK_BYTES, CHUNK_BYTES));
    data.write("bud2.ark", varied_budget_file(32, THREADED_MIN_BYTES + CHUNK_BYTES, CHUNK_BYTES));
    const Subject threaded{BUDGET_SUMMARY_FAULTY, data.prefix(), {"ARK_THREADS=4"}, 5};
    OutputRun clean = run_example(threaded, nullptr);
    ASSERT_EQ(clean.status, 0);
    for (bool lasting : {false, true})
        sweep_reads(threaded, lasting, *clean.output, false);
    unsigned reached = 0;
    sweep_runs(threaded, "memory", true, *clean.output, [&](const Fault& fault, const OutputRun& run) {
        EXPECT_GE(run.status, 7) << "lasting allocation fault at " << fault.at;
        EXPECT_LE(run.status, 11) << "lasting allocation fault at " << fault.at;
        EXPECT_EQ(run.output.value_or(""), "") << "lasting allocation fault at " << fault.at;
        reached = fault.at;
    });
    EXPECT_GT(reached, 50u) << "the threads' allocations were not reached";
    for (unsigned at = 1; at <= reached; at += threaded.stride) {
        Fault fault{"memory", at, false};
        OutputRun run = run_example(threaded, &fault);
        if (run.status == 0)
            EXPECT_EQ(run.output, clean.output) << "allocation fault at " << at;
        else
            EXPECT_TRUE(run.status >= 7 && run.status <= 11 && run.output.value_or("").empty())
                << "allocation fault at " << at << ": status " << run.status;
    }
}

TEST(FaultInjection, Portfolio)
{
    const Subject portfolio{PORTFOLIO_LIST_FAULTY};
    OutputRun clean = run_example(portfolio, nullptr);
    ASSERT_EQ(clean.status, 0);
    ScratchDir dir;  // the lines of each file, for the model of the rules
    OutputRun primary = run_for_output(PORTFOLIO_LIST_FAULTY, dir, {EXAMPLE_DATA, dir.file("out"), "0"});
    std::vector<std::string> all = lines_of(*clean.output);
    std::vector<std::string> first = lines_of(*primary.output);
    std::vector<std::vector<std::string>> files{first, {all.begin() + first.size(), all.end()}};
    for (bool lasting : {false, true}) {
        sweep(portfolio, "query", lasting, [&](const Fault& fault) { return expected_listing(files, fault); },
              *clean.output);
        sweep(portfolio, "write", lasting, nullptr, *clean.output);
        sweep(portfolio, "empty-write", lasting, nullptr, *clean.output);
        sweep_reads(portfolio, lasting, *clean.output, true);
        sweep_allocations(portfolio, lasting, *clean.output, 11);
    }
}

// Under the emulator a run of ark_inspect costs seventy times more;
// there every 29th allocation fails, the same code at points spread over
// each run.
#ifdef _WIN32
constexpr unsigned INSPECT_STRIDE = 29;
#else
constexpr unsigned INSPECT_STRIDE = 1;
#endif

// An ark_inspect command on the example data, which are sound: a check of
// the whole directory, and of a repaired copy, ends with 0.
struct InspectCommand {
    const char* name;
    std::vector<std::string> words;  // OUT and DEST stand for scratch paths
};

const std::string DATA = EXAMPLE_DATA;
const InspectCommand INSPECT_COMMANDS[] = {
    {"check budget_summary", {"check", "budget_summary", DATA, "OUT", "1"}},
    {"check verbose portfolio_list", {"check", "--verbose", "portfolio_list", DATA, "OUT", "1"}},
    {"check json", {"check", "--format", "json", DATA}},
    {"repair", {"repair", DATA, "DEST"}},
    {"records json", {"records", "--format", "json", DATA + "budget.ark", DATA + "port2.ark"}},
    {"records csv", {"records", "--format", "csv", DATA + "bud2.ark", DATA + "budget.ark"}},
    {"records sql", {"records", "--format", "sql", DATA + "bud2.ark", DATA + "portfol.ark"}},
    {"records latin1", {"records", "--encoding", "latin1", DATA + "budget.ark"}},
    {"report", {"report", DATA, "1"}},
    {"report csv", {"report", "--format", "csv", DATA, "1"}},
    {"report json", {"report", "--format", "json", DATA, "0"}},
    {"report sql raw", {"report", "--format", "sql", "--encoding", "raw", DATA, "1"}},
};

void PrintTo(const InspectCommand& command, std::ostream* out)
{
    *out << command.name;
}

class InspectOutOfMemory : public ::testing::TestWithParam<InspectCommand> {};

// Whichever allocation of ark_inspect fails, it ends with its status for
// that and says so, after all it had printed before; the output a check
// names is left as it was, and a repair's partial copy is gone.
TEST_P(InspectOutOfMemory, EndsWithItsStatusWhereverAnAllocationFails)
{
    ScratchDir dir;
    std::vector<std::string> command = GetParam().words;
    std::replace(command.begin(), command.end(), std::string("OUT"), dir.file("out"));
    std::replace(command.begin(), command.end(), std::string("DEST"), dir.file("copy"));
    dir.write("out", "kept\r\n");
    const ProgramRun clean = run_program(ARK_INSPECT_FAULTY, command, dir.file("console"));
    ASSERT_EQ(clean.status, 0) << clean.console;
    for (bool lasting : {false, true}) {
        for (unsigned at = 1;; at += INSPECT_STRIDE) {
            Fault fault{"memory", at, lasting};
            std::string where = std::string("allocation fault at ") + std::to_string(at) + (lasting ? ", lasting" : "");
            std::filesystem::remove_all(dir.file("copy"));
            ProgramRun run = run_program(ARK_INSPECT_FAULTY, command, dir.file("console"), fault.environment());
            EXPECT_EQ(read_file(dir.file("out")), "kept\r\n") << where;
            // A repair leaves no partial copy, however it ends.
            if (std::filesystem::exists(dir.file("copy"))) {
                for (const auto& entry : std::filesystem::directory_iterator(dir.file("copy"))) {
                    EXPECT_FALSE(entry.path().string().ends_with(".partial")) << where << ": " << entry.path();
                }
            }
            if (run.status == 0) {
                EXPECT_EQ(run.console, clean.console) << where;
                EXPECT_GT(at, 1u) << where;
                break;
            }
            // The message ends with the system's line end.
            const std::string message = "ark_inspect: out of memory";
            std::string console = run.console;
            while (console.ends_with('\n') || console.ends_with('\r'))
                console.pop_back();
            EXPECT_EQ(run.status, 71) << where;
            ASSERT_TRUE(console.ends_with(message)) << where << ": " << run.console;
            std::string before = console.substr(0, console.size() - message.size());
            EXPECT_EQ(before, clean.console.substr(0, before.size())) << where;
            ASSERT_LT(at, 100000u) << "the runs never complete";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, InspectOutOfMemory, ::testing::ValuesIn(INSPECT_COMMANDS),
                         case_name<InspectCommand>);

}  // namespace
