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
#include "dry_output.h"
#include "records.h"
#include "repair.h"
#include "report.h"
#include "run_files.h"
#include "system.h"
#include "text_escape.h"

// Reads the command line and hands each command to the function that carries it out. main first
// sets up standard output, the out-of-memory handler and the dry output and volume, then
// run_command takes off the command word and gives the remaining words to one of the run_
// functions. Check, records and report read leading options up to the first word that does not
// begin with two dashes, then check the operands. The status they return goes back through
// run_command to end_output.
static constexpr int USAGE_ERROR = 2;
static constexpr int OUT_OF_MEMORY = 71;

// Printed after every usage error on standard error, and by --help on standard output ahead of
// HELP, which therefore begins with an empty line.
static const char USAGE[] =
    "Usage: ark_inspect check [--verbose] [--color=auto|always|never] [--format text|json]\n"
    "                         PROGRAM PREFIX OUTPUT FLAG\n"
    "       ark_inspect check [options] PREFIX\n"
    "       ark_inspect repair SOURCE_PREFIX DEST_DIR\n"
    "       ark_inspect records [--format table|csv|json|sql] [--sql sqlite|postgresql]\n"
    "                           [--encoding cp437|cp850|latin1|raw] [--as budget|portfolio]\n"
    "                           FILE...\n"
    "       ark_inspect report [--format table|csv|json|sql] [--sql sqlite|postgresql]\n"
    "                          [--encoding cp437|cp850|latin1|raw] PREFIX FLAG\n"
    "       ark_inspect --help | --version\n";

static const char HELP[] =
    "\n"
    "check runs PROGRAM (budget_summary or portfolio_list) on its own three\n"
    "arguments without making or changing OUTPUT, prints where each problem\n"
    "stands (FILE:LINE:COLUMN), warns of what a run would silently leave out,\n"
    "and exits with the status PROGRAM would give. Given a PREFIX alone, it\n"
    "checks both programs on all four files of the directory and exits with\n"
    "0 (nothing but notes), 1 (warnings) or 3 (errors).\n"
    "  --verbose     show every finding, excluded records included\n"
    "  --color       colour on a terminal (auto, the default), always or never;\n"
    "                NO_COLOR in the environment turns auto off\n"
    "  --format      text (the default) or json (JSON Lines, for editors)\n"
    "\n"
    "repair writes a mended copy of the data files of SOURCE_PREFIX into\n"
    "DEST_DIR, which must not exist or be empty: names in the wrong letter\n"
    "case, a byte-order mark, line ends converted to LF or to CR CR LF, CRs\n"
    "alone turned into LF, and DOS padding at the end. It lists each repair,\n"
    "leaves what the record layout cannot decide, never writes over a file,\n"
    "and ends with the check of the copy, whose status it exits with.\n"
    "\n"
    "records shows every record of the data files: its number, byte offset,\n"
    "mark and fields, with what each budget item or portfolio record comes to.\n"
    "  --format      table (the default), csv (RFC 4180), json (JSON Lines) or\n"
    "                sql (a script of CREATE TABLE and INSERT, for SQLite)\n"
    "  --sql         the database of the sql script: sqlite (the default) or\n"
    "                postgresql (bytes as BYTEA); implies --format sql\n"
    "  --encoding    the code page of the texts: cp437 (the default), cp850,\n"
    "                latin1, or raw (bytes as they stand)\n"
    "  --as          read the files as budget or portfolio files, whatever\n"
    "                their names (by default, names beginning with bud or port)\n"
    "\n"
    "report writes the report budget_summary would write for PREFIX and FLAG\n"
    "as data: one row per report line, in report order, with its label, class,\n"
    "title and total as the report writes it, in the same formats and\n"
    "encodings; it exits with the status budget_summary would give, and when\n"
    "that is not 0, the check's findings follow on standard error.\n";

// The message holds the words as given: escaped, as every text that
// reaches a terminal.
static int usage_error(const std::string& message)
{
    // Only the message is escaped; USAGE is fixed text and keeps its line ends. The status is
    // returned so that a caller can end with it in one statement; the option readers drop it and
    // return no index instead, which their callers turn into the same status.
    std::fprintf(stderr, "ark_inspect: %s\n%s", terminal_text(message).c_str(), USAGE);
    return USAGE_ERROR;
}

// --color=WHEN and --format=FORMAT may also be given as two words.
struct CheckOptions {
    bool verbose = false;
    // Kept as a word until all options are read, because what auto means depends on the terminal
    // and the environment, and JSON overrules it.
    std::string color = "auto";
    FindingStyle style;
};

// Colour goes to a terminal only, and not where NO_COLOR asks for none.
static bool wants_color(const std::string& when)
{
    if (when != "auto")
        return when == "always";
    const char* no_color = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as not set. The variable is not looked at for always, which has
    // returned above.
    return (no_color == nullptr || *no_color == '\0') && is_terminal(stdout);
}

// An option word, "--name=value" or "--name" followed by its value as the
// next word, as every command takes them.
struct OptionWord {
    std::string word;  // as given
    std::string name;
    std::string value;
};

// The name of an option word, without its "=value".
static std::string option_name(const std::string& word)
{
    return word.substr(0, word.find('='));
}

// The option at words[i]; one that takes a value and was given none as
// "=value" takes the next word, and i moves past it.
// @return none when that word is missing (a usage error was printed)
static std::optional<OptionWord> option_at(const std::vector<std::string>& words, std::size_t& i,
                                           bool (*takes_value)(const std::string& name))
{
    OptionWord option{words[i], option_name(words[i]), ""};
    if (option.name.size() < option.word.size()) {
        option.value = option.word.substr(option.name.size() + 1);
    } else if (takes_value(option.name)) {
        if (i + 1 == words.size()) {
            usage_error(option.name + " needs a value");
            return std::nullopt;
        }
        option.value = words[++i];
    }
    return option;
}

static bool check_option_takes_value(const std::string& name)
{
    return name == "--color" || name == "--format";
}

// @return the index of the first operand; none when a usage error was printed
static std::optional<std::size_t> read_check_options(const std::vector<std::string>& words, CheckOptions& options)
{
    std::size_t i = 0;
    for (; i < words.size() && words[i].starts_with("--"); ++i) {
        if (words[i] == "--")
            return i + 1;
        if (words[i] == "--verbose") {
            options.verbose = true;
            continue;
        }
        std::optional<OptionWord> given = option_at(words, i, check_option_takes_value);
        if (!given)
            return std::nullopt;
        const std::string& option = given->name;
        const std::string& value = given->value;
        if (option == "--color" && (value == "auto" || value == "always" || value == "never"))
            options.color = value;
        else if (option == "--format" && (value == "text" || value == "json"))
            options.style.format = value == "json" ? FindingFormat::JSON : FindingFormat::TEXT;
        else if (check_option_takes_value(option)) {
            usage_error("unknown value \"" + value + "\" for " + option);
            return std::nullopt;
        } else {
            usage_error("unknown option " + given->word);
            return std::nullopt;
        }
    }
    return i;
}

// A PREFIX alone checks the whole directory; a PROGRAM and its arguments
// check one command line.
static int run_check(const std::vector<std::string>& all_words)
{
    CheckOptions options;
    std::optional<std::size_t> first = read_check_options(all_words, options);
    if (!first)
        return USAGE_ERROR;
    // Decided only now, when both options are known in whatever order they came; JSON lines are
    // never coloured, even with --color=always.
    options.style.color = options.style.format == FindingFormat::TEXT && wants_color(options.color);
    std::vector<std::string> words(all_words.begin() + static_cast<std::ptrdiff_t>(*first), all_words.end());
    if (words.empty())
        return usage_error("check needs a PREFIX, or a PROGRAM and its arguments");
    int status;
    // A single word that is a program's name is not taken for a PREFIX: it goes to check with an
    // empty argument list.
    if (words.size() == 1 && !is_checked_program(words[0])) {
        status = check_directory(words[0], options.verbose, options.style);
    } else {
        if (!is_checked_program(words[0]))
            return usage_error("unknown PROGRAM \"" + words[0] + "\": it is budget_summary or portfolio_list");
        // Copied before the erase, which moves the first argument into words[0]; check gets the
        // program's arguments alone.
        std::string program = words[0];
        words.erase(words.begin());
        status = check(program, words, options.verbose, options.style);
    }
    std::fflush(stdout);
    return status;
}

static int run_repair(const std::vector<std::string>& words)
{
    // repair has no options, so a first word with two dashes is refused instead of being taken as
    // a source.
    if (words.size() != 2 || words[0].starts_with("--"))
        return usage_error("repair needs a SOURCE_PREFIX and a DEST_DIR");
    return repair(words[0], words[1]);
}

static bool export_option_takes_value(const std::string& name)
{
    return name == "--format" || name == "--sql" || name == "--encoding" || name == "--as";
}

// The options before the operands: --format, --sql, --encoding and, where
// `kind` is given, --as; "--" ends them.
// @return the index of the first operand; none when a usage error was printed
static std::optional<std::size_t> read_options(const std::vector<std::string>& words, RecordWriter& writer,
                                               std::optional<FileKind>* kind)
{
    std::optional<Format> format;
    bool dialect_given = false;
    std::size_t i = 0;
    for (; i < words.size() && words[i].starts_with("--"); ++i) {
        if (words[i] == "--") {
            ++i;
            break;
        }
        const std::string name = option_name(words[i]);
        if (!export_option_takes_value(name) || (!kind && name == "--as")) {
            usage_error("unknown option " + words[i]);
            return std::nullopt;
        }
        std::optional<OptionWord> given = option_at(words, i, export_option_takes_value);
        if (!given)
            return std::nullopt;
        const std::string& option = given->name;
        const std::string& value = given->value;
        if (option == "--format" && format_named(value)) {
            format = format_named(value);
        } else if (option == "--sql" && (value == "sqlite" || value == "postgresql")) {
            writer.dialect = value == "sqlite" ? SqlDialect::SQLITE : SqlDialect::POSTGRESQL;
            dialect_given = true;
        } else if (option == "--encoding" && encoding_named(value)) {
            writer.encoding = *encoding_named(value);
        } else if (option == "--as" && (value == "budget" || value == "portfolio")) {
            *kind = value == "budget" ? FileKind::BUDGET : FileKind::PORTFOLIO;
        } else {
            usage_error("unknown value \"" + value + "\" for " + option);
            return std::nullopt;
        }
    }
    if (dialect_given && format.value_or(Format::SQL) != Format::SQL) {
        usage_error("--sql chooses the database of an sql script, and --format asks for another format");
        return std::nullopt;
    }
    writer.format = format.value_or(dialect_given ? Format::SQL : writer.format);
    return i;
}

static int run_records(const std::vector<std::string>& words)
{
    RecordWriter writer{Format::TABLE, Encoding::CP437};
    // Stays empty unless --as is given; show_records receives it either way.
    std::optional<FileKind> kind;
    std::optional<std::size_t> first = read_options(words, writer, &kind);
    if (!first)
        return USAGE_ERROR;
    // True also when the words end with the two-dash marker, since the index then stands just past
    // the last word.
    if (*first == words.size())
        return usage_error("records needs at least one FILE");
    int result = show_records(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(*first), words.end()),
                              writer, kind);
    std::fflush(stdout);
    return result;
}

static int run_report(const std::vector<std::string>& words)
{
    RecordWriter writer{Format::TABLE, Encoding::CP437};
    // The null kind rules out --as for this command.
    std::optional<std::size_t> first = read_options(words, writer, nullptr);
    if (!first)
        return USAGE_ERROR;
    // The index is never greater than the number of words, so the unsigned subtraction cannot
    // wrap.
    if (words.size() - *first != 2)
        return usage_error("report needs a PREFIX and a FLAG");
    return show_report(words[*first], words[*first + 1], writer);
}

static int run_command(std::vector<std::string> words)
{
    if (words.empty())
        return usage_error("a command is needed");
    // The name is copied out before the erase, so the commands see their own words from index 0.
    // --help and --version count only as the first word, and words after them are ignored.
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
    if (command == "report")
        return run_report(words);
    if (command == "repair")
        return run_repair(words);
    return usage_error("unknown command \"" + command + "\"");
}

// What was written stays; the message needs no memory.
[[noreturn]] static void end_out_of_memory()
{
    // Standard output is flushed first, so that what was already printed comes out ahead of the
    // message. The message is a fixed string because building one could fail for want of memory
    // again.
    std::fflush(stdout);
    std::fputs("ark_inspect: out of memory\n", stderr);
    std::exit(OUT_OF_MEMORY);
}

int main(int argc, char** argv)
{
    // CSV lines end with CR LF, and texts keep their bytes, on every system.
    binary_standard_output();
    // A copy or an export that reaches the file-size limit is a failed
    // write, told and undone, not a silent end.
    fail_writes_past_size_limit();
    on_exhausted_memory(end_out_of_memory);
    // The programs' steps run dry: nothing is made or written.
    use_dry_output();
    use_dry_volume();
    try {
        return end_output(run_command(program_arguments(argc, argv)));
    } catch (const std::bad_alloc&) {
        end_out_of_memory();
    }
}
