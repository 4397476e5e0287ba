// ark_inspect check against the programs themselves, on generated data
// directories with faults planted at random places: the status must agree
// in every case (run_for_output compares them), and an error must point at
// the place where the fault was planted.
#include <filesystem>
#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

const char* const DATA_FILES[] = {"budget.ark", "bud2.ark", "portfol.ark", "port2.ark"};

// A small generated data directory, made once.
const std::filesystem::path& generated()
{
    static ScratchDir dir;
    static const bool made = [] {
        ProgramRun run = run_program(MAKE_ARK_DATA, {"--size", "6000", dir.path.string()}, dir.file("console"));
        return run.status == 0;
    }();
    EXPECT_TRUE(made);
    return dir.path;
}

enum Fault { BYTE_CHANGED, LINE_BREAK_INSERTED, TERMINATOR_REMOVED, CUT_SHORT, FAULT_KINDS };

// Plants the fault at a random place of the bytes.
// @return the offset at which it stands
std::size_t plant(Fault fault, std::string& bytes, std::mt19937& random)
{
    std::size_t at = bytes.empty() ? 0 : random() % bytes.size();
    static const char structural[] = {'\x1E', '\r', '\n', '\x01', 'x', '\0'};
    switch (fault) {
    case BYTE_CHANGED:
        if (!bytes.empty())
            bytes[at] = structural[random() % sizeof structural];
        break;
    case LINE_BREAK_INSERTED: bytes.insert(at, 1, "\r\n\x01"[random() % 3]); break;
    case TERMINATOR_REMOVED: {
        std::size_t terminator = bytes.find('\x1E', at);
        if (terminator != std::string::npos)
            bytes.erase(at = terminator, 1);
        break;
    }
    case CUT_SHORT: bytes.resize(at); break;
    case FAULT_KINDS: break;
    }
    return at;
}

// The line and column of an offset, as an editor counts them.
std::string line_and_column(const std::string& bytes, std::size_t offset)
{
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (bytes[i] == '\n') {
            ++line;
            start = i + 1;
        }
    return std::to_string(line) + ":" + std::to_string(offset - start + 1);
}

TEST(InspectAgreement, StatusesAgreeOnPlantedFaults)
{
    std::mt19937 random(2026);
    int located = 0;
    for (int trial = 0; trial < 200; ++trial) {
        ScratchDir dir;
        for (const char* name : DATA_FILES)
            std::filesystem::copy_file(generated() / name, dir.path / name);
        // Every fourth trial puts a line break into a budget file, to check
        // where the error points.
        bool line_break = trial % 4 == 0;
        const char* target = DATA_FILES[line_break ? random() % 2 : random() % 4];
        std::string bytes = read_file(dir.file(target));
        Fault fault = line_break ? LINE_BREAK_INSERTED : static_cast<Fault>(random() % FAULT_KINDS);
        std::size_t at = plant(fault, bytes, random);
        dir.write(target, bytes);
        bool budget = target[0] == 'b';
        std::string flag = random() % 2 ? "1" : "0";
        SCOPED_TRACE(std::string(target) + " fault " + std::to_string(fault) + " at " + std::to_string(at));
        std::vector<std::string> arguments{dir.prefix(), dir.file("out"), flag};
        std::vector<std::string> words{"check", budget ? "budget_summary" : "portfolio_list"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        ProgramRun check = run_program(ARK_INSPECT, words, dir.file("check-console"));
        // The check run here is the prediction, so the program runs alone.
        ProgramRun run = run_program(budget ? BUDGET_SUMMARY : PORTFOLIO_LIST, arguments, dir.file("console"));
        EXPECT_EQ(run.console, "") << "the program must stay silent";
        ASSERT_EQ(check.status, run.status) << check.console;
        // A line break put where none may stand is the first fault of the file.
        if (fault == LINE_BREAK_INSERTED && check.status == 6
            && (target == std::string("budget.ark") || flag == "1")) {
            ++located;
            std::string place = dir.file(target) + ":" + line_and_column(bytes, at) + ": error: ";
            EXPECT_NE(check.console.find(place), std::string::npos) << place << "\n" << check.console;
            EXPECT_NE(check.console.find("at byte offset " + std::to_string(at) + " "), std::string::npos)
                << check.console;
        }
    }
    EXPECT_GE(located, 10) << "too few planted line breaks were refused to check their places";
}

}  // namespace
