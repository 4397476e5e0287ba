// Fuzz target: ark_inspect check against the program itself. Byte 0 says
// which program (bit 1: portfolio_list) and whether the secondary file is
// read (bit 0); bytes 1 and 2 give the length of the primary file, whose
// bytes follow, then the secondary file's. The check runs here; the
// program, built without a watcher, runs as a process of its own on the
// same files, and both must give the same status.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "check.h"
#include "data_file.h"
#include "scratch.h"

extern char** environ;

namespace {

int program_status(const char* program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child;
    require(posix_spawn(&child, program, nullptr, nullptr, argv.data(), environ) == 0, "cannot start the program");
    // The fuzzer's own timer interrupts the wait now and then.
    int status;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    require(waited == child && WIFEXITED(status), "the program did not exit");
    return WEXITSTATUS(status);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // What check prints is not wanted here, only its status.
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    bool portfolio = (data[0] & 2) != 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::size_t primary_size = std::min<std::size_t>(data[1] | data[2] << 8, bytes.size());
    data_file(portfolio ? PORTFOLIO_FILE : BUDGET_FILE, bytes.substr(0, primary_size));
    data_file(portfolio ? PORTFOLIO_SECOND_FILE : BUDGET_SECOND_FILE, bytes.substr(primary_size));
    std::string prefix = scratch_path("");
    std::vector<std::string> arguments{prefix, scratch_path("out"), (data[0] & 1) ? "1" : "0"};
    int predicted = check(portfolio ? "portfolio_list" : "budget_summary", arguments, false);
    int status = program_status(portfolio ? PORTFOLIO_LIST : BUDGET_SUMMARY, arguments);
    require(predicted == status, "ark_inspect check predicts another status than the program gives");
    remove_scratch();
    return 0;
}
