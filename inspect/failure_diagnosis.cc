// Why a run ended with a status that no step explained as it happened:
// found out afterwards, from the arguments, the paths and the volume.
#include "failure_diagnosis.h"

#include <algorithm>
#include <cstdio>

#include "copy_damage.h"
#include "data_file.h"
#include "dry_output.h"
#include "free_space.h"
#include "paths.h"
#include "run_io.h"
#include "system.h"
#include "text_escape.h"

// Turns the exit status of a finished run into findings that tell a person what went wrong and
// what to try. diagnose_failure picks one explaining function by status, and that function probes
// the file system again, after the run, so it describes the paths and bytes as they stand now. The
// functions take the prefix from words[0], the output from words[1] and the data files from
// Inspection::files, primary first. What went wrong with the output is not probed again but read
// from the shared dry_output. check_utf16 can also be called on its own, and it withdraws findings
// that the run already added.
static constexpr std::size_t HEADER_BYTES_SHOWN = 16;

// Every finding made here is an ERROR. Pass NO_FILE_INDEX when no data file is concerned, and
// NO_OFFSET when no byte is.
static void error_in(Inspection& inspection, Code code, std::size_t file, std::uint64_t offset, std::string summary,
                     std::vector<std::string> notes = {}, std::vector<std::string> help = {})
{
    add_finding(inspection.findings,
                {Severity::ERROR, code, file, offset, std::move(summary), std::move(notes), std::move(help)});
}

// What the prefix shows of the path that was tried: a missing separator,
// a directory that does not exist, backslashes where they separate nothing.
static void explain_prefix(const std::string& prefix, const std::string& path, Finding& finding)
{
    // The file name is joined straight onto the prefix, so a prefix "data" with the name "x.ark"
    // gives "datax.ark" beside the directory, not a file inside it.
    if (!prefix.empty() && !ends_with_separator(prefix) && names_directory(prefix)) {
        finding.notes.push_back("the prefix " + quoted(prefix) + " names a directory, but has no separator at its end");
        // The suggested separator follows the style of the path: a backslash if it holds one
        // already, otherwise a slash.
        finding.help.push_back("end it with one: " + quoted(prefix + (path.find('\\') != std::string::npos ? "\\" : "/")));
    }
    // An empty result means that no directory is missing. This note may stand beside the one
    // above, as the checks do not exclude each other.
    std::string missing = first_missing_directory(path);
    if (!missing.empty()) {
        finding.notes.push_back("the directory " + quoted(missing) + " does not exist");
        finding.help.push_back("look for a mistyped name in the prefix");
    }
#ifndef _WIN32
    // For example, the prefix "old\data\" is offered back as "old/data/". The check is left out on
    // Windows, where a backslash does separate directories.
    if (prefix.find('\\') != std::string::npos) {
        std::string slashed = prefix;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        finding.notes.push_back("the prefix holds backslashes, which separate directories on DOS and Windows but are "
                                "part of a name on this system");
        finding.help.push_back("write it with slashes: " + quoted(slashed));
    }
#endif
}

// A data file that could not be opened: what the path names, and the
// likely slips behind it.
static void explain_unopened(Inspection& inspection, const CheckedRun& run, std::size_t index)
{
    const std::string& path = inspection.files[index].path;
    const std::string& prefix = run.words[0];
    // Directories are ruled out first, so that the branches below need only tell apart a file that
    // exists, a link that leads nowhere and a name that is not there.
    if (names_directory(path)) {
        error_in(inspection, Code::UNREADABLE_FILE, index, NO_OFFSET, "the path names a directory, not a data file");
        return;
    }
    if (identity_of_path(path)) {
        // Opening the file once more tells two failures apart: if it opens now, the run must have
        // failed later, while reading; if not, opening itself is what is refused.
        SystemFile probe = open_for_reading(path);
        if (probe != NO_FILE) {
            close_file(probe);
            error_in(inspection, Code::UNREADABLE_FILE, index, NO_OFFSET, "a read of the file failed before its end",
                     {"a read error is never taken for the end of the file"});
        } else {
            error_in(inspection, Code::UNREADABLE_FILE, index, NO_OFFSET, "the file exists but cannot be opened for reading",
                     {"the system says: " + last_failure_reason()});
        }
        return;
    }
    // The name has an entry of its own, yet following it gave no identity above, which is how a
    // link without a target shows itself.
    if (has_entry(path)) {
        SystemFile probe = open_for_reading(path);
        // The reason is fetched right after the open, before another call is made to the system.
        std::string reason = last_failure_reason();
        if (probe != NO_FILE)
            close_file(probe);
        error_in(inspection, Code::UNREADABLE_FILE, index, NO_OFFSET, "the name is a link that leads to no file",
                 {"the system says: " + reason});
        return;
    }
    Finding finding{Severity::ERROR, Code::MISSING_FILE, index, NO_OFFSET, "no such file",
                    {"the path tried is the prefix " + quoted(prefix)
                     + " followed by the file name, with nothing put between them"}};
    // Adds to the notes and help of the finding, so it has to run before the finding is moved into
    // the list below.
    explain_prefix(prefix, path, finding);
    // Only the primary file gets this note. It needs files[1] to be named already, though the run
    // never came to open it.
    if (index == 0 && identity_of_path(inspection.files[1].path))
        finding.notes.push_back(quoted(name_part(inspection.files[1].path))
                                + " is there, but a secondary file is read only after the primary one, which "
                                  "must be there for either to be read");
    add_finding(inspection.findings, std::move(finding));
}

// Each known problem returns from the switch with its own finding. OutputProblem::NONE means that
// nothing stopped the file from being made or opened, which leaves a clash with a data file as the
// explanation.
static void explain_output(Inspection& inspection, const CheckedRun& run)
{
    const std::string& output = run.words[1];
    std::string where = "the output " + quoted(output);
    switch (dry_output.problem) {
    case OutputProblem::DIRECTORY_MISSING: {
        std::string directory = containing_directory(output);
        error_in(inspection, Code::OUTPUT_NOT_MADE, NO_FILE_INDEX, NO_OFFSET, where + " cannot be made",
                 {"its directory " + quoted(directory) + " does not exist"}, {"mkdir -p " + shell_word(directory)});
        return;
    }
    case OutputProblem::IS_DIRECTORY:
        // The slash is added only where the path lacks a separator: both "out" and "out/" suggest
        // "out/report.txt".
        error_in(inspection, Code::OUTPUT_NOT_MADE, NO_FILE_INDEX, NO_OFFSET, where + " is a directory",
                 {}, {"name a file in it, such as " + quoted(output + (ends_with_separator(output) ? "" : "/") + "report.txt")});
        return;
    case OutputProblem::NOT_WRITABLE:
        // For a file that would be new, the directory is what refuses, so the message names the
        // directory; for one that exists, the message gives the system's reason.
        if (dry_output.would_create || !identity_of_path(output))
            error_in(inspection, Code::OUTPUT_NOT_MADE, NO_FILE_INDEX, NO_OFFSET, where + " cannot be made",
                     {"no new file may be added to " + quoted(directory_of(output))
                      + ": no permission, a read-only volume, or a kernel file system"});
        else
            error_in(inspection, Code::OUTPUT_NOT_MADE, NO_FILE_INDEX, NO_OFFSET, where + " cannot be opened for writing",
                     {"the system says: " + last_failure_reason()});
        return;
    case OutputProblem::NONE: break;
    }
    // Files are compared by identity rather than by spelling, so an output reached through a link
    // or another path is still recognised.
    std::optional<FileIdentity> identity = identity_of_path(output);
    // Goes through all of DATA_FILES, not just the files this run reads, and stops at the first
    // match, so a single finding is added.
    for (std::string_view name : DATA_FILES) {
        std::string data = data_path(run.words[0], name);
        if (same_file(identity, identity_of_path(data))) {
            error_in(inspection, Code::OUTPUT_IS_DATA_FILE, NO_FILE_INDEX, NO_OFFSET, where + " is the data file " + quoted(data),
                     {"the programs never write over a data file of the directory, whether they read it or not"},
                     {"name another output file"});
            return;
        }
    }
    // Reached by elimination: none of the directory's data file names leads to the output.
    error_in(inspection, Code::OUTPUT_IS_DATA_FILE, NO_FILE_INDEX, NO_OFFSET, where + " is the primary data file under another name",
             {}, {"name another output file"});
}

// Tells a clash between the secondary file and the output from an ordinary failure to open, which
// it hands to explain_unopened with index 1.
static void explain_secondary(Inspection& inspection, const CheckedRun& run)
{
    const std::string& path = inspection.files[1].path;
    if (same_file(identity_of_path(path), identity_of_path(run.words[1])))
        error_in(inspection, Code::OUTPUT_IS_DATA_FILE, 1, NO_OFFSET, "the secondary file is the output file itself",
                 {}, {"name another output file"});
    else if (dry_output.would_create && path == run.words[1])
        error_in(inspection, Code::OUTPUT_IS_DATA_FILE, 1, NO_OFFSET, "the secondary file is the output file itself",
                 {"the run makes the output empty before it reads the secondary file"}, {"name another output file"});
    else
        explain_unopened(inspection, run, 1);
}

// Each byte brings its own leading space, so the result can be joined directly to a word: CR LF
// gives " 0D 0A". The bytes are taken as unsigned, since a negative char would print as more than
// two digits.
static std::string hex_of(std::string_view bytes)
{
    std::string hex;
    for (unsigned char byte : bytes) {
        // Room for the space, two digits and the terminating zero.
        char two[4];
        std::snprintf(two, sizeof two, " %02X", byte);
        hex += two;
    }
    return hex;
}

// Reads only the signature at the start of the file. When it returns true it has already added the
// finding, so the caller should add none of its own about the header.
bool check_utf16(Inspection& inspection, std::size_t index)
{
    const std::string& path = inspection.files[index].path;
    std::string form = utf16_form(bytes_of(path, 0, UTF16_SIGNATURE_BYTES));
    if (form.empty())
        return false;
    // These findings are consequences of the doubled bytes. Left in place, they would send the
    // reader after faults that vanish once the file is converted back.
    for (Code code : {Code::FIELD_COUNT, Code::CUT_OFF, Code::LF_LINE_ENDS, Code::BAD_HEADER, Code::TEXT_BYTES})
        withdraw_findings(inspection.findings, index, code);
    error_in(inspection, Code::REENCODED, index, 0, "the file is in " + form + ", two bytes for every character",
             {"a save as Unicode (Notepad's \"Unicode\", iconv -t UTF-16) wrote each byte of the DOS file as two: "
              "the programs read nothing of it as it was"},
             {"iconv -f " + form + " -t CP437 " + shell_word(path) + " > NEW_DIRECTORY/" + shell_word(name_part(path))
              + " converts it back (CP850 for a file written in that code page)"});
    return true;
}

// The first bytes as hex, and what a file that starts so most likely is.
static void explain_header(Inspection& inspection, std::size_t index)
{
    const std::string& path = inspection.files[index].path;
    std::string bytes = bytes_of(path, 0, HEADER_BYTES_SHOWN);
    // Has to come before the branches below, which would otherwise describe a UTF-16 file as one
    // with a bad header.
    if (check_utf16(inspection, index))
        return;
    std::string rule = "a budget file begins with CR and then LF or 0x01, the first record's mark";
    std::string begins = bytes.empty() ? "the file is empty" : "it begins with" + hex_of(bytes) + " (hex)";
    std::string repair = repair_command(inspection.prefix);
    // The branches run from the most specific to the most general, and the empty case must stay
    // first because later ones look at bytes[0].
    if (bytes.empty())
        error_in(inspection, Code::BAD_HEADER, index, 0, "the file is empty", {rule}, {"if the copy was cut short, copy it again"});
    else if (bytes.starts_with(UTF8_BOM))
        error_in(inspection, Code::BYTE_ORDER_MARK, index, 0, "the file begins with a UTF-8 byte-order mark",
                 {rule, begins + ": EF BB BF, which an editor adds when it saves the file as Unicode"},
                 {"tail -c +4 " + shell_word(path) + " > fixed.ark writes the file without it", "or " + repair});
    else if (bytes[0] == MARK_ACTIVE)
        error_in(inspection, Code::LF_LINE_ENDS, index, 0, "the line ends look converted to LF: the file begins with LF",
                 {rule, begins + ": a text-mode copy (dos2unix, mcopy -t) turns CR LF into LF"},
                 {repair + " puts the CRs back", "or copy the file again in binary mode"});
    else if (bytes.starts_with("\r\r\n"))
        error_in(inspection, Code::DOUBLED_CR, index, 0, "the line ends are CR CR LF, with the CR doubled",
                 {rule, begins + ": a copy that turns every LF into CR LF makes CR CR LF of a file that had CR LF already",
                  "budget_summary reads nothing of such a file"},
                 {repair + " writes a copy with CR LF"});
    else if (static_cast<unsigned char>(bytes[0]) == RECORD_END && bytes.size() > 1)
        error_in(inspection, Code::BAD_HEADER, index, 0, "the byte after the file's first CR is neither LF nor 0x01",
                 {rule, begins + ": its line ends look like CR alone"});
    else
        error_in(inspection, Code::BAD_HEADER, index, 0, "the file does not begin with CR", {rule, begins});
}

static void explain_full_volume(Inspection& inspection)
{
    // The space is measured afresh, on the volume of the primary data file, so the figure may
    // differ from what the run met.
    DataVolume volume = run_io.open_volume(inspection.files[0].path);
    std::uint64_t free_bytes = run_io.free_bytes(volume);
    run_io.close_volume(volume);
    error_in(inspection, Code::VOLUME_FULL, NO_FILE_INDEX, NO_OFFSET,
             "the data directory's volume has " + count_of(free_bytes, "byte") + " free",
             {"the volume of " + quoted(volume.directory) + " needs " + std::to_string(MINIMUM_FREE_BYTES)
                  + " bytes free before each piece of output",
              "it is the data directory's volume that counts, not the output's"},
             {"make room on that volume"});
}

void diagnose_failure(Inspection& inspection, const CheckedRun& run)
{
    // The usage status is the one case where words may hold fewer than three arguments; its branch
    // uses only their number, while the others index into them.
    switch (run.status) {
    case EXIT_USAGE:
        error_in(inspection, Code::ARGUMENT_COUNT, NO_FILE_INDEX, NO_OFFSET,
                 "it takes exactly three arguments, PREFIX OUTPUT FLAG: " + std::to_string(run.words.size())
                     + (run.words.size() == 1 ? " was" : " were") + " given");
        break;
    case EXIT_NO_DATA_FILE: explain_unopened(inspection, run, 0); break;
    case EXIT_NO_OUTPUT_FILE: explain_output(inspection, run); break;
    case EXIT_NO_SECOND_FILE: explain_secondary(inspection, run); break;
    // Either data file can have the bad header, so the one being read when the run stopped is
    // examined.
    case EXIT_BAD_HEADER: explain_header(inspection, inspection.current); break;
    case EXIT_DISK_FULL: explain_full_volume(inspection); break;
    default: break;  // the run's own steps explained it, or the status says all
    }
}
