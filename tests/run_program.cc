// Running a built program the way a calling script does, and collecting
// everything it gives back.
#include "run_program.h"

#include <filesystem>
#include <map>

// The output file as it stands, or none.
static std::optional<std::string> output_of(const ScratchDir& dir)
{
    // No file and an empty file stay distinct, so a check that merely creates the output is
    // noticed too.
    if (!std::filesystem::exists(dir.file("out")))
        return std::nullopt;
    return read_file(dir.file("out"));
}

// ark_inspect check, run first on the same arguments, must predict the
// program's status without touching the output.
static std::optional<int> predicted_status(const std::string& program, const ScratchDir& dir,
                                           const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& environment)
{
    static const std::map<std::string, std::string> checked{{BUDGET_SUMMARY, "budget_summary"},
                                                           {PORTFOLIO_LIST, "portfolio_list"}};
    auto name = checked.find(program);
    // Programs outside the map have no check command, so they run without a prediction.
    if (name == checked.end())
        return std::nullopt;
    std::vector<std::string> words{"check", name->second};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::optional<std::string> before = output_of(dir);
    // The check gets its own console file and the same environment as the real run, so settings
    // that change the outcome affect both.
    ProgramRun check = run_program(ARK_INSPECT, words, dir.file("check-console"), environment);
    EXPECT_EQ(output_of(dir), before) << "ark_inspect check must leave the output as it was";
    return check.status;
}

std::vector<std::string> under_ulimit(const char* limit, unsigned long amount, const std::string& program,
                                      const std::vector<std::string>& arguments)
{
    // The shell takes the word after the script as $0 and the rest as "$@", so arguments with
    // blanks arrive unsplit. For "-f", 8 and program P with argument "a b", it sets "ulimit -f 8"
    // and then executes P with "a b". With exec the program replaces the shell, keeping the limit
    // and giving its own exit status.
    std::vector<std::string> words{"-c", std::string("ulimit ") + limit + " " + std::to_string(amount)
                                             + "; exec \"$0\" \"$@\"", program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

OutputRun run_for_output(const std::string& program, const ScratchDir& dir,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment)
{
    // The prediction comes first, since the real run may change the output that the check must
    // leave alone.
    std::optional<int> predicted = predicted_status(program, dir, arguments, environment);
    ProgramRun run = run_program(program, arguments, dir.file("console"), environment);
    if (predicted) {
        EXPECT_EQ(*predicted, run.status) << "ark_inspect check predicted another status";
    }
    EXPECT_EQ(run.console, "") << "the program must stay silent";
    // The output stays none unless the file "out" exists, so callers must pass that path among the
    // arguments for it to be collected.
    OutputRun result{run.status, std::nullopt};
    if (std::filesystem::exists(dir.file("out")))
        result.output = read_file(dir.file("out"));
    return result;
}
