// Starting a program on a POSIX system as a shell does, its console
// output collected in a file.
#include "run_program.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>

extern char** environ;

#ifdef __SANITIZE_ADDRESS__
// Whether a NAME=VALUE setting among these sets the name.
static bool sets(char* const* settings, std::size_t count, std::string_view name)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::string_view(settings[i]).starts_with(name))
            return true;
    return false;
}
#endif

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& console_file, const std::vector<std::string>& environment)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings = environment;
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    for (char** inherited = environ; *inherited; ++inherited)
        envp.push_back(*inherited);
#ifdef __SANITIZE_ADDRESS__
    // A sanitized program checks for leaks as it exits, which costs about a
    // third of a short run; the tests that are about memory ask for it
    // (LeakChecks, with ASAN_OPTIONS), the others spend nothing on it.
    static char no_leak_check[] = "ASAN_OPTIONS=detect_leaks=0";
    if (!sets(envp.data(), envp.size(), "ASAN_OPTIONS="))
        envp.push_back(no_leak_check);
#endif
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, console_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    // The program starts with default signal handling, as from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    ProgramRun run;
    pid_t child;
    if (posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0) {
        int wait_status;
        if (waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status))
            run.status = WEXITSTATUS(wait_status);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    run.console = read_file(console_file);
    return run;
}

