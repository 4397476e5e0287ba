// Every way a run of the programs and of ark_inspect ends gives back all the
// memory it took. The other tests start the programs without the sanitizer's
// leak check, which would cost a third of each short run; these runs ask for
// it, one for each way a run ends. Built where the programs are built with
// AddressSanitizer.
#include <set>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

struct LeakCase {
    const char* name;
    const char* program;
    std::vector<std::string> words;        // OUT and DEST stand for scratch paths
    std::vector<std::string> environment;  // faults of the test builds
    std::set<int> statuses;
};

const std::string DATA = EXAMPLE_DATA;
// The test builds' calls of the kind failing from the given one on.
std::vector<std::string> lasting_fault(const char* kind, int at)
{
    return {std::string("ARK_FAULT=") + kind, "ARK_FAULT_AT=" + std::to_string(at), "ARK_FAULT_LASTING=1"};
}

const std::set<int> MEMORY_STATUSES = {7, 8, 9, 10, 11};

const LeakCase LEAK_CASES[] = {
    {"budget whole", BUDGET_SUMMARY, {DATA, "OUT", "1"}, {}, {0}},
    {"budget no data file", BUDGET_SUMMARY, {DATA + "none-", "OUT", "1"}, {}, {2}},
    {"budget bad header", BUDGET_SUMMARY, {"BAD", "OUT", "0"}, {}, {5}},
    // Where the first allocation fails depends a little on the paths and
    // the environment; any of the statuses for memory will do.
    {"budget out of memory at the start", BUDGET_SUMMARY_FAULTY, {DATA, "OUT", "1"}, lasting_fault("memory", 5),
     MEMORY_STATUSES},
    {"budget out of memory in the scan", BUDGET_SUMMARY_FAULTY, {DATA, "OUT", "1"}, lasting_fault("memory", 15),
     MEMORY_STATUSES},
    {"budget failed write", BUDGET_SUMMARY_FAULTY, {DATA, "OUT", "1"}, lasting_fault("write", 1), {13}},
    {"portfolio whole", PORTFOLIO_LIST, {DATA, "OUT", "1"}, {}, {0}},
    {"portfolio out of memory", PORTFOLIO_LIST_FAULTY, {DATA, "OUT", "1"}, lasting_fault("memory", 10), {11}},
    {"portfolio failed read", PORTFOLIO_LIST_FAULTY, {DATA, "OUT", "1"}, lasting_fault("read", 1), {2}},
    {"inspect check", ARK_INSPECT, {"check", "--verbose", "budget_summary", DATA, "OUT", "1"}, {}, {0}},
    {"inspect check of a failing run", ARK_INSPECT, {"check", "budget_summary", "BAD", "OUT", "0"}, {}, {5}},
    {"inspect check json", ARK_INSPECT, {"check", "--format", "json", DATA}, {}, {0}},
    {"inspect repair", ARK_INSPECT, {"repair", DATA, "DEST"}, {}, {0}},
    {"inspect records", ARK_INSPECT, {"records", "--format", "sql", DATA + "budget.ark", DATA + "port2.ark"}, {}, {0}},
    {"inspect report", ARK_INSPECT, {"report", "--format", "json", DATA, "1"}, {}, {0}},
    {"inspect out of memory", ARK_INSPECT_FAULTY, {"check", "budget_summary", DATA, "OUT", "1"},
     lasting_fault("memory", 100), {71}},
};

void PrintTo(const LeakCase& c, std::ostream* out)
{
    *out << c.name;
}

class LeakChecks : public ::testing::TestWithParam<LeakCase> {};

TEST_P(LeakChecks, EveryWayARunEndsGivesItsMemoryBack)
{
    const LeakCase& leak_case = GetParam();
    ScratchDir dir;
    dir.write("budget.ark", "not a budget file");
    std::vector<std::string> words = leak_case.words;
    for (std::string& word : words) {
        if (word == "OUT")
            word = dir.file("out");
        else if (word == "DEST")
            word = dir.file("copy");
        else if (word == "BAD")
            word = dir.prefix();
    }
    std::vector<std::string> environment = leak_case.environment;
    environment.push_back("ASAN_OPTIONS=detect_leaks=1");
    ProgramRun run = run_program(leak_case.program, words, dir.file("console"), environment);
    EXPECT_FALSE(says(run, "LeakSanitizer")) << run.console;
    EXPECT_TRUE(leak_case.statuses.count(run.status)) << run.status << ": " << run.console;
}

INSTANTIATE_TEST_SUITE_P(Runs, LeakChecks, ::testing::ValuesIn(LEAK_CASES), case_name<LeakCase>);

}  // namespace
