// ark_inspect check where only a POSIX system shows it: backslashes that
// separate nothing, outputs that are devices, named pipes or kernel files,
// names holding control bytes, and a terminal for the colours; and the
// forms its findings take for scripts and editors.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "check_findings.h"
#include "exit_status.h"
#include "finding_codes.h"
#include "fixtures.h"
#include "run_program.h"

namespace {

using nlohmann::json;

const std::string H = "\r\n";
const std::string rent = budget_record("Home", {{"1,250.00", "Rent", "May"}}) + "\r\n";

ProgramRun check(const ScratchDir& dir, const std::vector<std::string>& words,
                 const std::vector<std::string>& environment = {})
{
    std::vector<std::string> all{"check"};
    all.insert(all.end(), words.begin(), words.end());
    return run_program(ARK_INSPECT, all, dir.file("console"), environment);
}

TEST(CheckPaths, BackslashesInAPrefixGetTheirSlashedSpelling)
{
    ScratchDir dir;
    dir.write("budget.ark", H + rent);
    CheckedFindings checked = check_findings({"budget_summary", dir.path.string() + "\\", dir.file("out"), "0"},
                                             dir.path.string(), dir.file("console"));
    EXPECT_EQ(checked.run.status, 2);
    std::vector<json> findings = objects_of(checked, "finding");
    ASSERT_EQ(findings.size(), 1u) << checked.run.console;
    EXPECT_EQ(findings[0]["code"], "missing-file");
    EXPECT_EQ(findings[0]["file"], dir.path.string() + "\\budget.ark");  // the backslash is part of the name
    EXPECT_NE(finding_texts(checked).find("write it with slashes: \"" + dir.path.string() + "/\"\n"), std::string::npos)
        << checked.run.console;
}

// The check cannot write to tell whether the system takes the writes; the
// programs themselves end with 13 where it refuses them.
TEST(CheckOutputs, DevicesAndKernelFilesMayRefuseTheWrites)
{
    ScratchDir dir;
    dir.write("budget.ark", H + rent);
    dir.write("portfol.ark", H + portfolio_record({{0, "A"}}) + "\r\n");
    for (const char* program : {BUDGET_SUMMARY, PORTFOLIO_LIST}) {
        std::string name = std::filesystem::path(program).filename().string();
        CheckedFindings predicted = check_findings({name, dir.prefix(), "/dev/full", "0"}, dir.path.string(),
                                                   dir.file("console"));
        EXPECT_EQ(predicted.run.status, 0) << predicted.run.console;
        EXPECT_EQ(predicted.findings, std::vector<std::string>{name + ": warning [output-device]"});
        EXPECT_NE(finding_texts(predicted).find("character device"), std::string::npos) << predicted.run.console;
        ASSERT_EQ(objects_of(predicted, "status").size(), 1u);
        EXPECT_EQ(objects_of(predicted, "status")[0]["if_writes_refused"], 13);
        EXPECT_EQ(run_program(program, {dir.prefix(), "/dev/full", "0"}, dir.file("console")).status, 13) << name;

        // Without the rights to write it, /proc/version is refused at once, and
        // the check says so; with them, its writes are.
        CheckedFindings kernel_file = check_findings({name, dir.prefix(), "/proc/version", "0"}, dir.path.string(),
                                                     dir.file("console"));
        int status = run_program(program, {dir.prefix(), "/proc/version", "0"}, dir.file("console")).status;
        if (status == 3) {
            EXPECT_EQ(kernel_file.run.status, 3) << kernel_file.run.console;
        } else {
            EXPECT_EQ(status, 13);
            EXPECT_EQ(kernel_file.run.status, 0) << kernel_file.run.console;
            EXPECT_EQ(kernel_file.findings, std::vector<std::string>{name + ": warning [output-device]"});
            EXPECT_NE(finding_texts(kernel_file).find("kernel file system"), std::string::npos)
                << kernel_file.run.console;
        }
    }
    // No file may be made in /proc, and /sys/kernel/notes is not opened for
    // writing even by root.
    const std::pair<const char*, const char*> refused[] = {{"/proc/out", "cannot be made"},
                                                           {"/sys/kernel/notes", "cannot be opened for writing"}};
    for (const auto& [output, why] : refused) {
        CheckedFindings predicted = check_findings({"portfolio_list", dir.prefix(), output, "0"}, dir.path.string(),
                                                   dir.file("console"));
        EXPECT_EQ(predicted.run.status, 3) << predicted.run.console;
        EXPECT_EQ(predicted.findings, std::vector<std::string>{"portfolio_list: error [output-not-made]"});
        EXPECT_NE(finding_texts(predicted).find(why), std::string::npos) << predicted.run.console;
        EXPECT_EQ(run_program(PORTFOLIO_LIST, {dir.prefix(), output, "0"}, dir.file("console")).status, 3) << output;
    }
    CheckedFindings null_device = check_findings({"budget_summary", dir.prefix(), "/dev/null", "0"},
                                                 dir.path.string(), dir.file("console"));
    EXPECT_EQ(null_device.findings, std::vector<std::string>{}) << null_device.run.console;
    // The words, once.
    ProgramRun words = check(dir, {"budget_summary", dir.prefix(), "/dev/full", "0"});
    EXPECT_TRUE(says(words, "budget_summary: warning: the output \"/dev/full\" is a character device: the system may "
                            "refuse the writes [output-device]\n"))
        << words.console;
    EXPECT_TRUE(says(words, "budget_summary: status 0: everything was written, if the system takes the writes; status "
                            "13 if it refuses one\n"))
        << words.console;
}

// Opening a named pipe for writing waits for a reader: the check opens none.
TEST(CheckOutputs, ANamedPipeIsNamedWithoutBeingOpened)
{
    ScratchDir dir;
    dir.write("portfol.ark", H + portfolio_record({{0, "A"}}) + "\r\n");
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    CheckedFindings checked = check_findings({"portfolio_list", dir.prefix(), dir.file("pipe"), "0"},
                                             dir.path.string(), dir.file("console"));
    EXPECT_EQ(checked.run.status, 0) << checked.run.console;
    EXPECT_EQ(checked.findings, std::vector<std::string>{"portfolio_list: warning [output-device]"});
    EXPECT_NE(finding_texts(checked).find("named pipe"), std::string::npos) << checked.run.console;
}

// A data file that is a named pipe or a device gives whatever is written
// into it while it is read, and opening it may wait for ever: the check
// and the report read none of it, say which file it is and predict no
// status, while a secondary file the flag does not read changes nothing.
TEST(CheckDataFiles, OneThatHoldsNothingStoredIsNamedWithoutBeingRead)
{
    ScratchDir dir;
    dir.write("budget.ark", H + rent);
    dir.write("portfol.ark", H + portfolio_record({{0, "A"}}) + "\r\n");
    ASSERT_EQ(mkfifo(dir.file("bud2.ark").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.file("port2.ark"));
    struct Case {
        std::vector<std::string> words;
        int status;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        {{"budget_summary", dir.prefix(), dir.file("out"), "1"}, 66, {"P/bud2.ark: error [unstored-file]"}},
        {{"budget_summary", dir.prefix(), dir.file("out"), "0"}, 0, {"P/bud2.ark: note [secondary-not-read]"}},
        {{"portfolio_list", dir.prefix(), dir.file("out"), "1"}, 66, {"P/port2.ark: error [unstored-file]"}},
        {{"portfolio_list", dir.file("none/"), dir.file("out"), "1"}, 2, {"P/none/portfol.ark: error [missing-file]"}},
    };
    for (const Case& c : cases) {
        CheckedFindings checked = check_findings(c.words, dir.path.string(), dir.file("console"));
        EXPECT_EQ(checked.run.status, c.status) << checked.run.console;
        EXPECT_EQ(checked.findings, c.findings) << checked.run.console;
        std::vector<json> statuses = objects_of(checked, "status");
        ASSERT_EQ(statuses.size(), 1u) << checked.run.console;
        EXPECT_EQ(statuses[0]["status"].is_null(), c.status == 66) << checked.run.console;
    }
    std::filesystem::rename(dir.file("bud2.ark"), dir.file("budget.ark"));
    ProgramRun whole = check(dir, {dir.prefix()});
    EXPECT_EQ(whole.status, 3) << whole.console;
    EXPECT_TRUE(says(whole, dir.file("budget.ark") + ": error: this data file is a named pipe")) << whole.console;
    EXPECT_TRUE(says(whole, dir.file("port2.ark") + ": error: this data file is a character device")) << whole.console;
    ProgramRun report = run_program(ARK_INSPECT, {"report", "--format", "csv", dir.prefix(), "0"}, dir.file("console"));
    EXPECT_EQ(report.status, 66) << report.console;
    EXPECT_TRUE(says(report, "[unstored-file]")) << report.console;
}

// Whatever stands under a data file's name, every command that would read
// it ends at once and says what it is: none waits on a pipe or reads a
// device for ever, and a loop of links is no missing file.
TEST(DataFileKinds, EveryCommandSaysWhatStandsThere)
{
    enum Kind { PIPE, SOCKET, DEVICE, LOOP, NULL_DEVICE };
    struct Case {
        Kind kind;
        std::vector<std::string> words;  // P stands for the data directory's prefix
        int status;
        std::string said;  // P stands for it here too
    };
    const Case cases[] = {
        {PIPE, {"check", "P"}, 3, "P/budget.ark: error: this data file is a named pipe"},
        {PIPE, {"report", "P", "0"}, 66, "P/budget.ark: error: this data file is a named pipe"},
        {PIPE, {"records", "P/budget.ark"}, 2, "ark_inspect: P/budget.ark: is a named pipe, which holds nothing"},
        {PIPE, {"repair", "P", "P/../copy"}, 2, "ark_inspect: P/budget.ark: is a named pipe, not a data file"},
        {SOCKET, {"check", "P"}, 3, "P/budget.ark: error: this data file is a socket"},
        {SOCKET, {"records", "P/budget.ark"}, 2, "ark_inspect: P/budget.ark: is a socket, which holds nothing"},
        {SOCKET, {"repair", "P", "P/../copy"}, 2, "ark_inspect: P/budget.ark: is a socket, not a data file"},
        {DEVICE, {"report", "P", "0"}, 66, "P/budget.ark: error: this data file is a character device"},
        {DEVICE, {"records", "P/budget.ark"}, 2, "ark_inspect: P/budget.ark: is a character device, which holds"},
        {DEVICE, {"repair", "P", "P/../copy"}, 2, "ark_inspect: P/budget.ark: is a character device, not a data"},
        {LOOP, {"check", "P"}, 3, "P/budget.ark: error: the name is a link that leads to no file [unreadable-file]\n"
                                  "  note: the system says: Too many levels of symbolic links"},
        {LOOP, {"records", "P/budget.ark"}, 2, "ark_inspect: P/budget.ark: Too many levels of symbolic links"},
        {LOOP, {"repair", "P", "P/../copy"}, 2,
         "ark_inspect: P/budget.ark: cannot be opened: Too many levels of symbolic links"},
        {NULL_DEVICE, {"records", "P/budget.ark"}, 1, "P/budget.ark:1:1: error: the file is empty [bad-header]"},
        {NULL_DEVICE, {"repair", "P", "P/../copy"}, 2, "ark_inspect: P/budget.ark: is the null device, not a data"},
    };
    for (const Case& c : cases) {
        ScratchDir work;
        std::filesystem::create_directory(work.file("data"));
        const std::string prefix = work.file("data"), file = work.file("data/budget.ark");
        switch (c.kind) {
        case PIPE: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
        case SOCKET: {
            int listener = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(file.size(), sizeof address.sun_path);
            file.copy(address.sun_path, file.size());
            ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(listener);
            break;
        }
        case DEVICE: std::filesystem::create_symlink("/dev/zero", file); break;
        case LOOP: std::filesystem::create_symlink("budget.ark", file); break;
        case NULL_DEVICE: std::filesystem::create_symlink("/dev/null", file); break;
        }
        std::vector<std::string> words = c.words;
        for (std::string& word : words)
            if (word.starts_with("P"))
                word = prefix + word.substr(1) + (word == "P" ? "/" : "");
        std::string said = c.said;
        for (std::size_t p = said.find("P/"); p != std::string::npos; p = said.find("P/", p + prefix.size()))
            said.replace(p, 1, prefix);
        ProgramRun run = run_program(ARK_INSPECT, words, work.file("console"));
        const std::string name = words[0] + " of " + said.substr(said.find("budget.ark: ") + 12);
        EXPECT_EQ(run.status, c.status) << name << ": " << run.console;
        EXPECT_TRUE(says(run, said)) << name << ": " << run.console;
        EXPECT_FALSE(std::filesystem::exists(work.file("copy"))) << name;
    }
}

// Whether the process holds the file open, as its descriptors show.
bool holds_open(pid_t process, const std::string& path)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error))
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            return true;
    return false;
}

// A file written while records or report read it gives no export to be
// trusted: the command says so and ends with 2, and its SQL script with a
// ROLLBACK.
TEST(ExportSources, AFileWrittenWhileItIsReadIsTold)
{
    ScratchDir dir;
    dir.write("budget.ark", H);
    const std::string file = std::filesystem::canonical(dir.file("budget.ark")).string();
    // Each file long enough to be read for about a second in a debug build:
    // the report reads far faster than records exports.
    const std::pair<std::vector<std::string>, std::size_t> commands[] = {
        {{"records", "--format", "sql", file}, 4'000'000},
        {{"report", "--format", "sql", dir.prefix(), "0"}, 40'000'000},
    };
    for (const auto& [command, size] : commands) {
        std::string budget = H;
        while (budget.size() < size)
            budget += rent;
        dir.write("budget.ark", budget);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int console = open(dir.file("console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(console, 2);
            std::vector<char*> argv{const_cast<char*>(ARK_INSPECT)};
            for (const std::string& word : command)
                argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(ARK_INSPECT, argv.data());
            _exit(127);
        }
        int status = 0;
        while (!holds_open(child, file) && waitpid(child, &status, WNOHANG) == 0)
            usleep(100);
        std::ofstream(file, std::ios::app) << rent;
        waitpid(child, &status, 0);
        const std::string console = read_file(dir.file("console"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << command[0] << ": " << status << ": " << console;
        EXPECT_NE(console.find("budget.ark: changed while it was read: run again when nothing writes to it"),
                  std::string::npos)
            << command[0] << ": " << console;
        EXPECT_TRUE(read_file(dir.file("out")).ends_with("ROLLBACK;\n")) << command[0];
    }
}

// A name may hold any byte but the slash and zero; none of its control
// bytes reaches the terminal, and every finding keeps to its lines.
// Every command that a check suggests runs as it stands in sh, also where
// a path holds a single quote: here the mkdir that makes the output's
// directory, after which the same check finds nothing to say.
TEST(CheckPaths, SuggestedCommandsRunInTheShellWhateverThePathHolds)
{
    ScratchDir dir;
    for (const char* name : {"budget.ark", "bud2.ark"})
        std::filesystem::copy_file(std::string(EXAMPLE_DATA) + name, dir.path / name);
    const std::vector<std::string> words{"check", "budget_summary", dir.prefix(), dir.file("it's/sub") + "/out", "1"};
    ProgramRun check = run_program(ARK_INSPECT, words, dir.file("console"));
    EXPECT_EQ(check.status, 3) << check.console;
    std::istringstream lines(check.console);
    int commands = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string help = "  help: ";
        if (!line.starts_with(help))
            continue;
        ++commands;
        ProgramRun shell = run_program("/bin/sh", {"-c", line.substr(help.size())}, dir.file("shell-console"));
        EXPECT_EQ(shell.status, 0) << line << ": " << shell.console;
    }
    EXPECT_EQ(commands, 1) << check.console;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("it's/sub")));
    EXPECT_EQ(run_program(ARK_INSPECT, words, dir.file("console")).status, 0);
}

TEST(CheckPaths, ControlBytesInNamesAreEscaped)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("a\nb\x1B[2J"));
    std::string prefix = dir.file("a\nb\x1B[2J") + "/";
    std::ofstream(prefix + "budget.ark", std::ios::binary) << H + budget_record("T", {{"$1", "c", "l"}}) + "\r\n";
    ProgramRun run = check(dir, {prefix});
    EXPECT_EQ(run.console.find('\x1B'), std::string::npos) << run.console;
    std::string escaped = dir.file("a\\x0Ab\\x1B[2J/budget.ark");
    EXPECT_TRUE(says(run, escaped + ":2:14: warning: the amount \"$1\" reads as 0.00 [amount-text]\n")) << run.console;
    std::istringstream lines(run.console);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with(dir.path.string()) || line.starts_with("  ") || line.starts_with("budget_summary: ")
                    || line.starts_with("portfolio_list: ") || line.starts_with("report: "))
            << line;
}

// Characters that turn or hide text (a right-to-left override, a
// zero-width space) reach the terminal escaped, as control bytes do, so
// that a name cannot show as another.
TEST(CheckPaths, CharactersThatTurnOrHideTextAreEscaped)
{
    ScratchDir dir;
    const std::string name = "a\u202Eb\u200Bc";
    std::filesystem::create_directory(dir.file(name));
    std::ofstream(dir.file(name) + "/budget.ark", std::ios::binary)
        << H + budget_record("T", {{"$1", "c", "l"}}) + "\r\n";
    ProgramRun run = check(dir, {dir.file(name) + "/"});
    EXPECT_EQ(run.console.find("\u202E"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("\u200B"), std::string::npos) << run.console;
    EXPECT_TRUE(says(run, dir.file("a\\u202Eb\\u200Bc/budget.ark:2:14: warning: "))) << run.console;
}

// UTF-16 surrogates written as UTF-8 bytes (ED A0 80) are no UTF-8: JSON
// gets the path quoted with each byte escaped, the terminal its escapes.
TEST(CheckPaths, EncodedSurrogatesAreNoUtf8)
{
    ScratchDir dir;
    const std::string name = "a\xED\xA0\x80" "b";
    std::filesystem::create_directory(dir.file(name));
    std::ofstream(dir.file(name) + "/budget.ark", std::ios::binary) << H + budget_record("T", {{"$1", "c", "l"}}) + "\r\n";
    ProgramRun text = check(dir, {dir.file(name) + "/"});
    EXPECT_TRUE(says(text, dir.file("a\\xED\\xA0\\x80b/budget.ark:2:14: warning: "))) << text.console;
    ProgramRun run = check(dir, {"--format", "json", dir.file(name) + "/"});
    json amount;
    std::istringstream lines(run.console);
    for (std::string line; std::getline(lines, line);) {
        json object = json::parse(line);  // throws on bytes that are no UTF-8
        if (object["type"] == "finding" && object["code"] == "amount-text")
            amount = object;
    }
    EXPECT_EQ(amount["file"], "\"" + dir.file("a\\xED\\xA0\\x80b/budget.ark") + "\"") << run.console;
}

// Whole directories: 0 with nothing but notes, 1 for warnings, 3 for
// errors, whatever each program's status.
TEST(CheckDirectory, ExitsWithTheWorstSeverityFound)
{
    struct Case {
        const char* name;
        std::string budget;
        std::optional<std::string> secondary;  // none: no bud2.ark
        int verdict;
    };
    const Case cases[] = {
        {"clean", H + rent, {}, 0},
        // What the program does by design is told in notes.
        {"code-page letters and a label that begins with Not",
         H + budget_record("K\x81" "che", {{"1", "c", "Notary"}}) + "\r\n", {}, 0},
        {"an amount that reads as nothing", H + budget_record("T", {{"$1", "c", "l"}}) + "\r\n", {}, 1},
        {"an empty budget file", "", {}, 3},
        // The secondary file, read on its own after the primary's error,
        // holds a warning (an amount that reads as nothing).
        {"an error, then a warning", H + fields({"", "T"}) + "\r\n", H + budget_record("T", {{"$1", "c", "l"}}) + "\r\n",
         3},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.write("budget.ark", c.budget);
        if (c.secondary)
            dir.write("bud2.ark", *c.secondary);
        dir.write("portfol.ark", H + portfolio_record({{0, "A"}}) + "\r\n");
        CheckedFindings checked = check_findings({dir.prefix()}, dir.path.string(), dir.file("console"));
        EXPECT_EQ(checked.run.status, c.verdict) << c.name << "\n" << checked.run.console;
        std::vector<json> statuses = objects_of(checked, "status");
        ASSERT_EQ(statuses.size(), 2u) << checked.run.console;
        EXPECT_EQ(statuses[0]["program"], "budget_summary");
        EXPECT_EQ(statuses[1]["program"], "portfolio_list");
        EXPECT_EQ(statuses[1]["status"], 0);
        bool told = std::find(checked.findings.begin(), checked.findings.end(), "P/bud2.ark: note [missing-file]")
                    != checked.findings.end();
        EXPECT_EQ(told, !c.secondary) << checked.run.console;
    }
}

// Every line is a JSON object a parser takes; findings carry their place,
// code, notes and help; the status closes each program's part.
TEST(CheckFormats, JsonLinesForEditorsAndScripts)
{
    ScratchDir dir;
    dir.write("budget.ark", H + budget_record("T", {{"1.250,00", "c", "l"}}) + "\r\n");
    ProgramRun run = check(dir, {"--format", "json", "budget_summary", dir.prefix(), "/dev/full", "1"});
    EXPECT_EQ(run.status, 4) << run.console;
    std::vector<json> objects;
    std::istringstream lines(run.console);
    for (std::string line; std::getline(lines, line);)
        objects.push_back(json::parse(line));
    ASSERT_GE(objects.size(), 3u) << run.console;
    json amount, missing;
    for (const json& object : objects)
        if (object["type"] == "finding" && object["code"] == "amount-text")
            amount = object;
        else if (object["type"] == "finding" && object["code"] == "missing-file")
            missing = object;
    EXPECT_EQ(amount["file"], dir.file("budget.ark"));
    EXPECT_EQ(amount["line"], 2);
    EXPECT_EQ(amount["column"], 14);
    EXPECT_EQ(amount["offset"], 15);
    EXPECT_EQ(amount["severity"], "warning");
    EXPECT_EQ(amount["summary"], "the amount \"1.250,00\" reads as 1.25");
    EXPECT_EQ(amount["notes"].size(), 2u);
    EXPECT_EQ(missing["file"], dir.file("bud2.ark"));
    EXPECT_TRUE(missing["line"].is_null() && missing["offset"].is_null());
    EXPECT_EQ(missing["severity"], "error");
    const json& status = objects.back();
    EXPECT_EQ(status["type"], "status");
    EXPECT_EQ(status["program"], "budget_summary");
    EXPECT_EQ(status["status"], 4);
    EXPECT_TRUE(status["if_writes_refused"].is_null());
}

// Colours on a terminal only, unless asked for; NO_COLOR turns the
// terminal's off. The terminal is a real one: script(1) runs the check on
// a pseudo-terminal.
TEST(CheckFormats, ColoursOnATerminalOnly)
{
    ScratchDir dir;
    dir.write("budget.ark", "");
    std::vector<std::string> words{"budget_summary", dir.prefix(), dir.file("out"), "0"};
    const std::string red_error = "\x1B[1;31merror:\x1B[0m";
    EXPECT_TRUE(says(check(dir, {"--color=always", words[0], words[1], words[2], words[3]}), red_error));
    EXPECT_FALSE(says(check(dir, {"--color", "never", words[0], words[1], words[2], words[3]}), "\x1B["));
    EXPECT_FALSE(says(check(dir, words), "\x1B["));
    std::string command = std::string(ARK_INSPECT) + " check budget_summary " + dir.prefix() + " " + dir.file("out") + " 0";
    ProgramRun on_terminal = run_program("/usr/bin/script", {"-qec", command, "/dev/null"}, dir.file("console"));
    EXPECT_TRUE(says(on_terminal, red_error)) << on_terminal.console;
    ProgramRun no_color = run_program("/usr/bin/script", {"-qec", command, "/dev/null"}, dir.file("console"), {"NO_COLOR=1"});
    EXPECT_FALSE(says(no_color, "\x1B[1;31m")) << no_color.console;
    EXPECT_TRUE(says(no_color, "error:")) << no_color.console;
}

// The codes are a promise to scripts: the manual page names each.
TEST(FindingCodes, EachIsListedInTheManualPage)
{
    std::string page = read_file(MANUAL_PAGE_SOURCE);
    for (std::size_t k = 0; k < static_cast<std::size_t>(Code::COUNT); ++k) {
        std::string name = code_info(static_cast<Code>(k)).name;
        std::string manual_name;
        for (char c : name)
            manual_name += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find("\n.B " + manual_name + "\n"), std::string::npos) << name;
    }
}

// One meaning for each status: the README's table and each program's
// manual page begin a status's line with the words ark_inspect says it in.
TEST(ExitStatuses, EveryPageGivesTheOneMeaningOfEach)
{
    auto expect_meanings = [](const std::string& page, const std::string& before, const std::string& between,
                              const char* name) {
        std::size_t told = 0;
        for (std::size_t status = 0; status < std::size(STATUS_MEANINGS); ++status) {
            std::size_t at = page.find(before + std::to_string(status) + between);
            if (at == std::string::npos)
                continue;
            ++told;
            std::string line = page.substr(at + before.size() + std::to_string(status).size() + between.size());
            line = line.substr(0, line.find('\n'));
            EXPECT_TRUE(line.starts_with(STATUS_MEANINGS[status])) << name << ", status " << status << ": " << line;
        }
        return told;
    };
    EXPECT_EQ(expect_meanings(read_file(README_PAGE), "\n| ", " | ", "README"), std::size(STATUS_MEANINGS));
    EXPECT_EQ(expect_meanings(read_file(BUDGET_MANUAL_SOURCE), "\n.B ", "\n", "budget_summary(1)"),
              std::size(STATUS_MEANINGS));
    EXPECT_EQ(expect_meanings(read_file(PORTFOLIO_MANUAL_SOURCE), "\n.B ", "\n", "portfolio_list(1)"), 7u);
}

// Every command and format whose standard output cannot be written in
// full ends with 74 and says why (a device that is full); one whose reader
// has gone ends as cat does, by SIGPIPE, whatever the dry run did to that
// signal. Nothing of it ends with 0.
TEST(StandardOutput, AWriteThatFailsIsNeverSuccess)
{
    // Every format's output far beyond what a pipe holds.
    ScratchDir dir;
    std::string budget = H;
    for (int i = 0; i < 20000; ++i)
        budget += budget_record("T", {{"1", "c", "label " + std::to_string(i)}}) + "\r\n";
    dir.write("budget.ark", budget);
    dir.write("portfol.ark", H + portfolio_record({{0, "A"}}) + "\r\n");
    std::vector<std::vector<std::string>> commands = {
        {"check", dir.prefix()},
        {"check", "--format", "json", "budget_summary", dir.prefix(), dir.file("out"), "0"},
        {"--help"},
    };
    for (const char* format : {"table", "csv", "json", "sql"}) {
        commands.push_back({"records", "--format", format, dir.file("budget.ark")});
        commands.push_back({"report", "--format", format, dir.prefix(), "0"});
    }
    for (const std::vector<std::string>& command : commands) {
        std::vector<std::string> to_full{"-c", "exec \"$0\" \"$@\" >/dev/full", ARK_INSPECT};
        to_full.insert(to_full.end(), command.begin(), command.end());
        ProgramRun full = run_program("/bin/sh", to_full, dir.file("console"));
        EXPECT_EQ(full.status, 74) << command[0] << " " << command.back() << ": " << full.console;
        EXPECT_TRUE(says(full, "ark_inspect: standard output: ")) << full.console;
        if (command[0] == "check" || command[0] == "--help")
            continue;  // too little to outlast a pipe's buffer
        // The status of ark_inspect itself, not of the pipeline's end.
        std::vector<std::string> to_pipe{"-c", "\"$0\" \"$@\" | head -c 1 >/dev/null; exit \"${PIPESTATUS[0]}\"",
                                         ARK_INSPECT};
        to_pipe.insert(to_pipe.end(), command.begin(), command.end());
        ProgramRun piped = run_program("/bin/bash", to_pipe, dir.file("console"));
        EXPECT_EQ(piped.status, 128 + SIGPIPE) << command[0] << " " << command[2] << ": " << piped.console;
    }
}

}  // namespace
