// Fuzz target: ark_inspect check against the program itself, and its
// exports read back. Byte 0 says which program (bit 1: portfolio_list) and
// whether the secondary file is read (bit 0); bytes 1 and 2 give the length
// of the primary file, whose bytes follow, then the secondary file's. The
// check runs here; the program, built without a watcher, runs as a process
// of its own on the same files, and both must give the same status. The
// primary file's records as JSON Lines must parse line by line, as CSV
// every row must have the header's width, and every field must come back
// the same in both. repair's mending of it must change nothing where it
// repairs nothing, and nothing more when it mends its own copy. And for
// each damage that copies do to the primary file (line ends made LF, a CR
// put before every LF, a byte-order mark put in front, zero padding to a
// whole sector): of a file that check warns of nothing in and repair finds
// whole, the mended damaged copy, where repair leaves no byte undecided
// and the copy can show its damage, must give the program's status and
// output on the original.
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "check.h"
#include "csv_reader.h"
#include "data_file.h"
#include "dry_output.h"
#include "mend.h"
#include "portfolio_lister.h"
#include "records.h"
#include "scratch.h"

extern char** environ;

namespace {

struct ProgramResult {
    int status;
    std::string output;  // the output file's bytes; empty where none was made
};

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the program as a process of its own on the arguments (prefix,
// output, flag).
ProgramResult run_program(const char* program, const std::vector<std::string>& arguments)
{
    std::remove(arguments[1].c_str());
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
    return {WEXITSTATUS(status), file_bytes(arguments[1])};
}

// What `records` writes for the file, in the format and encoding.
std::string records_output(const std::string& path, bool portfolio, Format format, Encoding encoding)
{
    const std::string kept = scratch_path("records-output");
    require(std::freopen(kept.c_str(), "w", stdout) != nullptr, "cannot keep standard output");
    RecordWriter writer{format, encoding};
    show_records({path}, writer, portfolio ? FileKind::PORTFOLIO : FileKind::BUDGET);
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
    return file_bytes(kept);
}

// The bytes of a Latin-1 text in UTF-8, as JSON gives it back.
std::string latin1_bytes(const std::string& utf8)
{
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        require(lead < 0x80 || (lead >= 0xC2 && lead <= 0xC3 && i + 1 < utf8.size()), "a text beyond Latin-1");
        bytes += lead < 0x80 ? static_cast<char>(lead)
                             : static_cast<char>((lead & 0x03) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
    return bytes;
}

// The record fields of every line of JSON Lines, each line parsed.
std::vector<std::vector<std::string>> json_fields(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        require(nlohmann::json::accept(line), "a JSON line that does not parse");
        const nlohmann::json record = nlohmann::json::parse(line);
        std::vector<std::string> fields;
        for (const auto& field : record["fields"])
            fields.push_back(latin1_bytes(field.get<std::string>()));
        records.push_back(fields);
    }
    require(start == text.size(), "JSON Lines that do not end with a line end");
    return records;
}

// Every CSV row has the header's width, and its record's fields are the
// ones the JSON line of that record holds, byte for byte.
void check_exports(const std::string& path, bool portfolio)
{
    std::vector<std::vector<std::string>> records = json_fields(records_output(path, portfolio, Format::JSON,
                                                                              Encoding::LATIN1));
    std::optional<std::vector<CsvRow>> rows = csv_rows(records_output(path, portfolio, Format::CSV, Encoding::RAW));
    require(rows.has_value(), "CSV that does not read back");
    if (rows->empty()) {
        require(records.empty(), "records in JSON but not in CSV");
        return;
    }
    const std::size_t columns = portfolio ? PORTFOLIO_FIELDS : FIRST_ITEM_FIELD;
    for (std::size_t row = 1; row < rows->size(); ++row) {
        const CsvRow& cells = (*rows)[row];
        require(cells.size() == rows->front().size(), "a CSV row of another width than its header");
        std::size_t record = std::stoul(cells[1]);
        require(record >= 1 && record <= records.size(), "a CSV row of a record JSON does not have");
        const std::vector<std::string>& fields = records[record - 1];
        for (std::size_t i = 0; i < columns; ++i)
            require(cells[4 + i] == (i < fields.size() ? fields[i] : ""), "a field that CSV and JSON give differently");
    }
}

// What repair makes of the file.
std::string mended_bytes(const std::string& path, bool portfolio, Mending& mending)
{
    SystemFile file = open_stored_file(path);
    require(file != NO_FILE, "cannot open a scratch file");
    std::string mended;
    bool done = mend_file(file, !portfolio, [&](std::string_view bytes) {
        mended.append(bytes);
        return true;
    }, mending);
    close_file(file);
    require(done, "mending a scratch file failed");
    return mended;
}

void check_mending(const std::string& path, std::string_view bytes, bool portfolio)
{
    Mending first;
    std::string once = mended_bytes(path, portfolio, first);
    if (first.repaired.empty())
        require(once == bytes, "repair changed a file it found nothing to repair in");
    Mending second;
    std::string twice = mended_bytes(data_file("mended.ark", once), portfolio, second);
    require(twice == once && second.repaired.empty(), "repair of its own copy changed it again");
}

constexpr unsigned DAMAGES = 6;

// Every CR that no LF follows made LF, as mac2unix does.
std::string lone_crs_to_lf(std::string bytes)
{
    for (std::size_t at = 0; (at = bytes.find('\r', at)) != std::string::npos; ++at)
        if (at + 1 == bytes.size() || bytes[at + 1] != '\n')
            bytes[at] = '\n';
    return bytes;
}

std::string crlf_to_lf(std::string bytes)
{
    for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;)
        bytes.erase(at, 1);
    return bytes;
}

constexpr unsigned CRS_LOST = 0, CRS_ADDED = 1, LONE_CRS = 4, BOTH_LINE_ENDS = 5;

// Whether every CR alone stands before 0x01 or at the end: a copy that
// made a CR alone into LF leaves only those places told apart, the bytes of
// any other being those of an LF the file held (or, where CR LF became LF
// too, of a CR LF).
bool lone_crs_told_apart(std::string_view bytes)
{
    for (std::size_t at = 0; (at = bytes.find('\r', at)) != std::string_view::npos; ++at)
        if (at + 1 < bytes.size() && bytes[at + 1] != '\n' && bytes[at + 1] != '\x01')
            return false;
    return true;
}

bool holds_lf_alone(std::string_view bytes)
{
    for (std::size_t at = 0; (at = bytes.find('\n', at)) != std::string_view::npos; ++at)
        if (at == 0 || bytes[at - 1] != '\r')
            return true;
    return false;
}

// A copy that dropped every CR took those before 0x01 too, and repair of
// a portfolio file without a CR left puts one back before a 0x01 right
// after a record's last field: where the file had such a 0x01 of its own,
// CR LF made into LF gives a copy that no repair can tell from that one.
bool holds_excluded_mark_without_cr(std::string_view bytes, bool portfolio)
{
    for (std::size_t at = 0; (at = bytes.find('\r', at)) != std::string_view::npos; ++at)
        if (at + 1 == bytes.size() || bytes[at + 1] != '\n')
            return false;
    return portfolio && bytes.find("\x1E\x01") != std::string_view::npos;
}

// The bytes as a copy damages them, in the way the number says: dos2unix,
// mcopy -t into a FAT image, unix2dos -m, truncate to whole sectors,
// mac2unix, unzip -aa.
std::string damaged(std::string bytes, unsigned damage)
{
    switch (damage) {
    case CRS_LOST: return crlf_to_lf(bytes);
    case LONE_CRS: return lone_crs_to_lf(bytes);
    case BOTH_LINE_ENDS: return lone_crs_to_lf(crlf_to_lf(bytes));
    case CRS_ADDED:
        for (std::size_t at = 0; (at = bytes.find('\n', at)) != std::string::npos; at += 2)
            bytes.insert(at, 1, '\r');
        return bytes;
    case 2: return "\xEF\xBB\xBF" + bytes;
    default: return bytes + std::string((512 - bytes.size() % 512) % 512, '\0');
    }
}

// Whether check finds nothing in the primary file to warn of: bytes the
// program passes over (after a portfolio record's last field, say) may
// hold what a damage makes look like a record's end.
bool primary_is_sound(const std::string& program, const std::vector<std::string>& arguments)
{
    DryRun run = dry_run(program, arguments, false);
    return std::none_of(run.inspection.findings.kept.begin(), run.inspection.findings.kept.end(),
                        [](const Finding& finding) { return finding.file == 0 && finding.severity != Severity::NOTE; });
}

// Of a sound file that repair finds whole: where repair of a damaged copy
// leaves nothing undecided, the program gives on the mended copy what it
// gives on the original, the secondary file the same.
void check_damages_mended(const std::string& path, std::string_view bytes, bool portfolio,
                          const std::vector<std::string>& arguments, const ProgramResult& original)
{
    Mending whole;
    mended_bytes(path, portfolio, whole);
    if (!whole.repaired.empty() || !whole.left.empty()
        || !primary_is_sound(portfolio ? "portfolio_list" : "budget_summary", arguments))
        return;
    const std::string primary(portfolio ? PORTFOLIO_FILE : BUDGET_FILE);
    const std::string_view secondary = portfolio ? PORTFOLIO_SECOND_FILE : BUDGET_SECOND_FILE;
    data_file("mended-" + std::string(secondary), file_bytes(data_path(arguments[0], secondary)));
    for (unsigned damage = 0; damage < DAMAGES; ++damage) {
        if ((damage == LONE_CRS || damage == BOTH_LINE_ENDS) && !lone_crs_told_apart(bytes))
            continue;
        // A copy that put a CR before every LF shows it only by the CR it
        // doubled; without a CR LF, the copy is a file of its own. One that
        // made CR LF into LF leaves the file's own LFs alone among those it
        // made, where no repair can tell them apart.
        if (damage == CRS_ADDED && bytes.find("\r\n") == std::string_view::npos)
            continue;
        if ((damage == CRS_LOST || damage == BOTH_LINE_ENDS)
            && (holds_lf_alone(bytes) || holds_excluded_mark_without_cr(bytes, portfolio)))
            continue;
        std::string copy = damaged(std::string(bytes), damage);
        Mending mending;
        std::string mended = mended_bytes(data_file("damaged-" + primary, copy), portfolio, mending);
        if (copy == bytes || !mending.left.empty())
            continue;
        data_file("mended-" + primary, mended);
        ProgramResult result = run_program(portfolio ? PORTFOLIO_LIST : BUDGET_SUMMARY,
                                           {scratch_path("mended-"), arguments[1], arguments[2]});
        require(result.status == original.status && result.output == original.output,
                "the mended copy of a damaged file gives another status or output than the original");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // What check prints is not wanted here, only its status.
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
    use_dry_output();
    use_dry_volume();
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
    int predicted = check(portfolio ? "portfolio_list" : "budget_summary", arguments, false, FindingStyle{});
    ProgramResult original = run_program(portfolio ? PORTFOLIO_LIST : BUDGET_SUMMARY, arguments);
    require(predicted == original.status, "ark_inspect check predicts another status than the program gives");
    std::string primary = data_path(prefix, portfolio ? PORTFOLIO_FILE : BUDGET_FILE);
    check_exports(primary, portfolio);
    check_mending(primary, bytes.substr(0, primary_size), portfolio);
    check_damages_mended(primary, bytes.substr(0, primary_size), portfolio, arguments, original);
    remove_scratch();
    return 0;
}
