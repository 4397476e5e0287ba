// Starting a program on Windows, where it receives one command line: built
// from separate arguments by quoting those with blanks, or given as it stands.
#include "run_program.h"

#include <cstdio>
#include <filesystem>
#include <windows.h>

static std::wstring widened(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

// The settings first, so that they win over inherited ones of the same name.
static std::wstring environment_block(const std::vector<std::string>& settings)
{
    std::wstring block;
    for (const std::string& setting : settings)
        block += widened(setting) + L'\0';
    wchar_t* inherited = GetEnvironmentStringsW();
    for (const wchar_t* entry = inherited; *entry; entry += wcslen(entry) + 1)
        block += std::wstring(entry) + L'\0';
    FreeEnvironmentStringsW(inherited);
    return block + L'\0';
}

// Under wine on a loaded machine, starting a process now and then fails
// for reasons of wine's own; that says nothing about the program, so a
// start is tried a few times before the run counts as one that did not exit.
static bool started(const std::wstring& program, std::wstring& line, std::wstring& block,
                    STARTUPINFOW& startup, PROCESS_INFORMATION& process)
{
    for (int attempt = 1; attempt <= 5; ++attempt) {
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                           CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process))
            return true;
        std::fprintf(stderr, "starting a program failed (error %lu), attempt %d\n",
                     GetLastError(), attempt);
        Sleep(200 * attempt);
    }
    return false;
}

ProgramRun run_command_line(const std::string& program, const std::string& command_line,
                            const std::string& console_file,
                            const std::vector<std::string>& environment)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE console = CreateFileW(widened(console_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = startup.hStdError = console;

    std::wstring line = widened(command_line);
    std::wstring block = environment_block(environment);
    PROCESS_INFORMATION process;
    ProgramRun run;
    if (started(widened(program), line, block, startup, process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code;
        if (GetExitCodeProcess(process.hProcess, &code))
            run.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(console);
    CloseHandle(input);
    run.console = read_file(console_file);
    return run;
}

static std::string quoted_if_needed(const std::string& word)
{
    return word.empty() || word.find(' ') != std::string::npos ? '"' + word + '"' : word;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& console_file, const std::vector<std::string>& environment)
{
    std::string line = '"' + program + '"';
    for (const std::string& argument : arguments)
        line += ' ' + quoted_if_needed(argument);
    return run_command_line(program, line, console_file, environment);
}
