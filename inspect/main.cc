// ark_inspect: explains what budget_summary and portfolio_list do with a
// data directory, and why a run of them fails, for the person at the
// terminal. `check` is a dry run with the programs' own steps; `records`
// shows the records of data files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "records.h"
#include "run_files.h"
#include "system.h"

static constexpr int USAGE_ERROR = 2;
static constexpr int OUT_OF_MEMORY = 71;

static const char USAGE[] =
    "Usage: ark_inspect check [--verbose] PROGRAM PREFIX OUTPUT FLAG\n"
    "       ark_inspect records [--format table|csv|json] [--encoding cp437|cp850|latin1|raw]\n"
    "                           [--as budget|portfolio] FILE...\n"
    "       ark_inspect --help | --version\n";

static const char HELP[] =
    "\n"
    "check runs PROGRAM (budget_summary or portfolio_list) on its own three\n"
    "arguments without making or changing OUTPUT, prints where each problem\n"
    "stands (FILE:LINE:COLUMN), warns of what a run would silently leave out,\n"
    "and exits with the status PROGRAM would give.\n"
    "  --verbose     show every finding, excluded records included\n"
    "\n"
    "records shows every record of the data files: its number, byte offset,\n"
    "mark and fields, with what each budget item or portfolio record comes to.\n"
    "  --format      table (the default), csv (RFC 4180) or json (JSON Lines)\n"
    "  --encoding    the code page of the texts: cp437 (the default), cp850,\n"
    "                latin1, or raw (bytes as they stand)\n"
    "  --as          read the files as budget or portfolio files, whatever\n"
    "                their names (by default, names beginning with bud or port)\n";

static int usage_error(const std::string& message)
{
    std::fprintf(stderr, "ark_inspect: %s\n%s", message.c_str(), USAGE);
    return USAGE_ERROR;
}

static int run_check(std::vector<std::string> words)
{
    bool verbose = false;
    if (!words.empty() && words[0] == "--verbose") {
        verbose = true;
        words.erase(words.begin());
    }
    if (words.empty())
        return usage_error("check needs a PROGRAM and its arguments");
    if (words[0].starts_with("--"))
        return usage_error("unknown option " + words[0]);
    if (!is_checked_program(words[0]))
        return usage_error("unknown PROGRAM \"" + words[0] + "\": it is budget_summary or portfolio_list");
    std::string program = words[0];
    words.erase(words.begin());
    int status = check(program, words, verbose);
    std::fflush(stdout);
    return status;
}

// Options come before the files; "--" ends them.
static int run_records(const std::vector<std::string>& words)
{
    RecordWriter writer{Format::TABLE, Encoding::CP437};
    std::optional<FileKind> kind;
    std::size_t i = 0;
    for (; i < words.size() && words[i].starts_with("--"); ++i) {
        const std::string& option = words[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (i + 1 == words.size())
            return usage_error(option + " needs a value");
        const std::string& value = words[++i];
        if (option == "--format" && format_named(value))
            writer.format = *format_named(value);
        else if (option == "--encoding" && encoding_named(value))
            writer.encoding = *encoding_named(value);
        else if (option == "--as" && (value == "budget" || value == "portfolio"))
            kind = value == "budget" ? FileKind::BUDGET : FileKind::PORTFOLIO;
        else if (option == "--format" || option == "--encoding" || option == "--as")
            return usage_error("unknown value \"" + value + "\" for " + option);
        else
            return usage_error("unknown option " + option);
    }
    if (i == words.size())
        return usage_error("records needs at least one FILE");
    int result = show_records(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(i), words.end()),
                              writer, kind);
    std::fflush(stdout);
    return result;
}

static int run_command(std::vector<std::string> words)
{
    if (words.empty())
        return usage_error("a command is needed");
    std::string command = words[0];
    words.erase(words.begin());
    if (command == "--help") {
        std::printf("%s%s", USAGE, HELP);
        return 0;
    }
    if (command == "--version") {
        std::printf("ark_inspect %s\n", ARK_VERSION);
        return 0;
    }
    if (command == "check")
        return run_check(words);
    if (command == "records")
        return run_records(words);
    return usage_error("unknown command \"" + command + "\"");
}

// What was written stays; the message needs no memory.
[[noreturn]] static void end_out_of_memory()
{
    std::fflush(stdout);
    std::fputs("ark_inspect: out of memory\n", stderr);
    std::exit(OUT_OF_MEMORY);
}

int main(int argc, char** argv)
{
    // CSV lines end with CR LF, and texts keep their bytes, on every system.
    binary_standard_output();
    on_exhausted_memory(end_out_of_memory);
    try {
        return run_command(program_arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        end_out_of_memory();
    }
}
