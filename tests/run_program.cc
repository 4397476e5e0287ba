// Running a built program the way a calling script does, and collecting
// everything it gives back.
#include "run_program.h"

#include <filesystem>

OutputRun run_for_output(const std::string& program, const ScratchDir& dir,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment)
{
    ProgramRun run = run_program(program, arguments, dir.file("console"), environment);
    EXPECT_EQ(run.console, "") << "the program must stay silent";
    OutputRun result{run.status, std::nullopt};
    if (std::filesystem::exists(dir.file("out")))
        result.output = read_file(dir.file("out"));
    return result;
}
