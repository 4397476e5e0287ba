// Why a run ended with a status that no step explained as it happened:
// found out afterwards, from the arguments, the paths and the volume.
#include "failure_diagnosis.h"

#include <cctype>
#include <cstdio>

#include "data_file.h"
#include "dry_output.h"
#include "input_file.h"
#include "inspection.h"
#include "paths.h"
#include "run_stop.h"
#include "system.h"
#include "volume.h"

static constexpr std::uint64_t GUARD_BYTES = 512;
static constexpr std::size_t HEADER_BYTES_SHOWN = 16;

static void error_in(std::size_t file, std::uint64_t offset, std::string message)
{
    add_finding(Severity::ERROR, FindingKind::FAILURE, file, offset, std::move(message));
}

static std::string lower_case(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A data file that could not be opened: what the path names, and the
// likely slips behind it.
static void explain_unopened(const CheckedRun& run, std::size_t index)
{
    const std::string& path = inspection.files[index].path;
    const std::string& prefix = run.words[0];
    if (names_directory(path)) {
        error_in(index, NO_OFFSET, "the path tried names a directory, not a data file");
        return;
    }
    if (identity_of_path(path)) {
        SystemFile probe = open_for_reading(path);
        if (probe != NO_FILE) {
            close_file(probe);
            error_in(index, NO_OFFSET, "the file opened, but a read of it failed before its end; a read error "
                                       "is never taken for the end of the file");
        } else {
            error_in(index, NO_OFFSET, "the file exists but cannot be opened for reading: " + last_failure_reason());
        }
        return;
    }
    error_in(index, NO_OFFSET, "no such file: the path tried is the prefix " + quoted(prefix)
                                   + " followed by the file name, with nothing put between them");
    if (!prefix.empty() && !ends_with_separator(prefix) && names_directory(prefix))
        add_finding(Severity::NOTE, FindingKind::FAILURE, index, NO_OFFSET,
                    "the prefix " + quoted(prefix) + " names a directory: it needs a separator at its end, "
                        + quoted(prefix + (path.find('\\') != std::string::npos ? "\\" : "/")));
    std::string name = name_part(path);
    for (const std::string& other : names_in(directory_of(path)))
        if (other != name && lower_case(other) == lower_case(name))
            add_finding(Severity::NOTE, FindingKind::FAILURE, index, NO_OFFSET,
                        quoted(other) + " exists in that directory: names are matched exactly, and the "
                                        "program looks for " + quoted(name));
}

static void explain_output(const CheckedRun& run)
{
    const std::string& output = run.words[1];
    std::string where = "the output " + quoted(output);
    switch (dry_output.problem) {
    case OutputProblem::DIRECTORY_MISSING:
        error_in(NO_FILE_INDEX, NO_OFFSET, where + " cannot be made: its directory " + quoted(directory_of(output))
                                               + " does not exist");
        return;
    case OutputProblem::IS_DIRECTORY:
        error_in(NO_FILE_INDEX, NO_OFFSET, where + " is a directory");
        return;
    case OutputProblem::NOT_WRITABLE:
        error_in(NO_FILE_INDEX, NO_OFFSET,
                 where + (dry_output.would_create || !identity_of_path(output)
                              ? " cannot be made: no new file may be added to " + quoted(directory_of(output))
                                    + " (no permission, or a read-only volume)"
                              : " cannot be opened for writing: " + last_failure_reason()));
        return;
    case OutputProblem::NONE: break;
    }
    std::optional<FileIdentity> identity = identity_of_path(output);
    for (std::string_view name : DATA_FILES) {
        std::string data = data_path(run.words[0], name);
        if (same_file(identity, identity_of_path(data))) {
            error_in(NO_FILE_INDEX, NO_OFFSET, where + " is the data file " + quoted(data)
                                                   + ": the programs never write over a data file of the "
                                                     "directory, whether they read it or not");
            return;
        }
    }
    error_in(NO_FILE_INDEX, NO_OFFSET, where + " is the primary data file under another name");
}

static void explain_secondary(const CheckedRun& run)
{
    const std::string& path = inspection.files[1].path;
    if (same_file(identity_of_path(path), identity_of_path(run.words[1])))
        error_in(1, NO_OFFSET, "the secondary file is the output file itself");
    else if (dry_output.would_create && path == run.words[1])
        error_in(1, NO_OFFSET, "the secondary file is the output file itself, which the run makes empty");
    else
        explain_unopened(run, 1);
}

// The first bytes as hex, and what a file that starts so most likely is.
static void explain_header(std::size_t index)
{
    InputFile file;
    std::string bytes;
    if (open_input_file(file, inspection.files[index].path)) {
        try {
            for (int byte; bytes.size() < HEADER_BYTES_SHOWN && (byte = read_byte(file)) >= 0;)
                bytes += static_cast<char>(byte);
        } catch (const RunStopped&) {
        }
        close_input_file(file);
    }
    std::string hex;
    for (unsigned char byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, " %02X", byte);
        hex += two;
    }
    std::string cause;
    if (bytes.empty())
        cause = "the file is empty";
    else if (bytes.starts_with("\xEF\xBB\xBF"))
        cause = "it begins with a UTF-8 byte-order mark (EF BB BF), which an editor adds when it saves the file "
                "as Unicode";
    else if (bytes[0] == MARK_ACTIVE)
        cause = "it begins with LF: its line ends look converted to LF alone, as a copy made in text mode does";
    else if (static_cast<unsigned char>(bytes[0]) == RECORD_END && bytes.size() > 1)
        cause = "the byte after its first CR is neither LF nor 0x01: its line ends look like CR alone";
    else
        cause = "it does not begin with CR";
    error_in(index, 0, "a budget file begins with CR and then LF or 0x01, the first record's mark; this one begins"
                           + (hex.empty() ? std::string(" with nothing") : " with" + hex)
                           + " (hex): " + cause);
}

static void explain_full_volume()
{
    DataVolume volume = open_data_volume(inspection.files[0].path);
    std::uint64_t free_bytes = free_disk_bytes(volume);
    close_data_volume(volume);
    error_in(NO_FILE_INDEX, NO_OFFSET,
             "the volume of the data directory " + quoted(volume.directory) + " has "
                 + std::to_string(free_bytes) + " bytes free, and the free-space guard needs "
                 + std::to_string(GUARD_BYTES)
                 + " before each piece of output; it is the data directory's volume that counts, not the output's");
}

void diagnose_failure(const CheckedRun& run)
{
    switch (run.status) {
    case EXIT_USAGE:
        error_in(NO_FILE_INDEX, NO_OFFSET,
                 "it takes exactly three arguments, PREFIX OUTPUT FLAG; "
                     + std::to_string(run.words.size()) + (run.words.size() == 1 ? " was" : " were") + " given");
        break;
    case EXIT_NO_DATA_FILE: explain_unopened(run, 0); break;
    case EXIT_NO_OUTPUT_FILE: explain_output(run); break;
    case EXIT_NO_SECOND_FILE: explain_secondary(run); break;
    case EXIT_BAD_HEADER: explain_header(inspection.current); break;
    case EXIT_DISK_FULL: explain_full_volume(); break;
    default: break;  // the run's own steps explained it, or the status says all
    }
}
