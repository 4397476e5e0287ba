// ark_inspect repair: a mended copy of a data directory. Each repair puts
// back bytes whose place the record layout fixes: a CR belongs before every
// record mark, so an LF (or 0x01) that stands where a record ends and has
// lost its CR gets it back, and a CR doubled there loses one. Where the
// layout does not fix a place (inside budget field 9, or inside a
// portfolio record), the bytes are left as they are and said to be left.
#include "repair.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "check.h"
#include "copy_damage.h"
#include "data_file.h"
#include "file_position.h"
#include "finding_codes.h"
#include "inspection.h"
#include "paths.h"
#include "standard_output.h"
#include "system.h"
#include "text_escape.h"

static constexpr int NOT_WRITTEN = 2;
static constexpr std::size_t LEFT_SHOWN = 10;

struct Change {
    Code code;
    std::uint64_t offset;   // in the source file
    std::string what;
};

struct Mended {
    std::string bytes;
    std::vector<Change> repaired;
    std::vector<Change> left;
};

// The walk over a file's bytes, with its field count since the record
// began; `started` tells a portfolio file's first CR, which begins a record.
struct Walk {
    std::string_view in;
    bool budget;
    bool put_back_crs;       // the file lost the CRs of its line ends
    bool lost_excluded_crs;  // and before 0x01 too
    Mended out;
    std::int64_t fields = 0;
    bool started = false;
    std::size_t marks_with_cr = 0, marks_without_cr = 0;  // where a record ends
};

static bool in_field_9(const Walk& walk)
{
    return walk.budget && walk.fields == MULTILINE_FIELD;
}

// Where a record mark may stand: after a budget record's fields (0, 4, 8,
// 12 ... terminators, not inside field 9), after a portfolio record's 23.
static bool at_record_end(const Walk& walk)
{
    if (walk.budget)
        return !in_field_9(walk) && record_may_end_after(walk.fields);
    return !walk.started || walk.fields >= static_cast<std::int64_t>(PORTFOLIO_FIELDS);
}

static bool next_is_lf(const Walk& walk, std::size_t i)
{
    return i + 1 < walk.in.size() && walk.in[i + 1] == static_cast<char>(MARK_ACTIVE);
}

static bool doubled_cr_at(const Walk& walk, std::size_t i)
{
    return i + 2 < walk.in.size() && walk.in[i + 1] == static_cast<char>(RECORD_END)
           && walk.in[i + 2] == static_cast<char>(MARK_ACTIVE);
}

static void begin_record(Walk& walk)
{
    walk.fields = 0;
    walk.started = true;
}

static void take_cr(Walk& walk, std::size_t i)
{
    bool record_end = at_record_end(walk);
    if (doubled_cr_at(walk, i)) {
        if (record_end) {
            walk.out.repaired.push_back({Code::DOUBLED_CR, i, "CR CR LF"});
            return;
        }
        walk.out.left.push_back({Code::DOUBLED_CR, i, in_field_9(walk)
                                                          ? "a CR CR LF inside field 9, which may hold it as it is"
                                                          : "a CR CR LF inside a record, where the layout puts no "
                                                            "line end"});
    }
    walk.out.bytes += static_cast<char>(RECORD_END);
    // A portfolio record begins at its CR, a budget record at its mark.
    if (!walk.budget && record_end) {
        ++walk.marks_with_cr;
        begin_record(walk);
    }
}

static void take_mark(Walk& walk, std::size_t i, unsigned char byte)
{
    bool lost_cr = walk.out.bytes.empty() || walk.out.bytes.back() != static_cast<char>(RECORD_END);
    if (at_record_end(walk)) {
        if (byte == MARK_ACTIVE)
            ++(lost_cr ? walk.marks_without_cr : walk.marks_with_cr);
        bool ambiguous = byte == MARK_EXCLUDED && !walk.budget && next_is_lf(walk, i);
        if (lost_cr && walk.put_back_crs && (byte == MARK_ACTIVE || walk.lost_excluded_crs) && !ambiguous) {
            walk.out.repaired.push_back({Code::LF_LINE_ENDS, i, byte == MARK_ACTIVE ? "LF" : "0x01"});
            walk.out.bytes += static_cast<char>(RECORD_END);
        } else if (lost_cr && walk.put_back_crs && ambiguous) {
            // Read as the record's own: the line end that follows ends it.
            walk.out.left.push_back({Code::LF_LINE_ENDS, i,
                                     "a 0x01 after a record's last field and before a line end, which may be its "
                                     "exclusion or the next record's mark"});
            walk.out.bytes += static_cast<char>(byte);
            return;
        }
        walk.out.bytes += static_cast<char>(byte);
        begin_record(walk);
        return;
    }
    if (byte == MARK_ACTIVE && lost_cr)
        walk.out.left.push_back({Code::LF_LINE_ENDS, i,
                                 in_field_9(walk)
                                     ? "an LF inside field 9, which may hold line breaks of either kind"
                                     : "an LF inside a record, where the layout puts no line end"});
    walk.out.bytes += static_cast<char>(byte);
}

static Walk walk_records(std::string_view bytes, bool budget, bool put_back_crs, bool lost_excluded_crs)
{
    Walk walk{bytes, budget, put_back_crs, lost_excluded_crs, {}};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == RECORD_END) {
            take_cr(walk, i);
        } else if (byte == MARK_ACTIVE || byte == MARK_EXCLUDED) {
            take_mark(walk, i, byte);
        } else {
            walk.fields += byte == FIELD_TERMINATOR;
            walk.out.bytes += static_cast<char>(byte);
        }
    }
    return walk;
}

static bool any_of_code(const std::vector<Change>& changes, Code code)
{
    return std::any_of(changes.begin(), changes.end(), [&](const Change& c) { return c.code == code; });
}

// A byte-order mark and the end padding come off first; what a kind of
// damage leaves ambiguous is told only where that damage was found, since
// in an undamaged file the same bytes are simply the data.
static Mended mend(std::string_view bytes, bool budget)
{
    std::size_t start = bytes.starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0;
    std::size_t padding = end_padding(bytes.substr(start));
    std::string_view body = bytes.substr(start, bytes.size() - start - padding);
    // An LF where a record ends, with no CR before it, is data of the file
    // unless the file lost the CRs of its line ends, as a text-mode copy
    // makes it lose them all: only then are they put back, and those before
    // 0x01 too. A portfolio record's 0x01 after its last field and right
    // before an LF is its own exclusion as much as the next record's mark,
    // and is left; in a budget file both read the same.
    Walk counted = walk_records(body, budget, false, false);
    Mended mended = counted.out;
    if (counted.marks_without_cr > 0 && counted.marks_without_cr >= counted.marks_with_cr)
        mended = walk_records(body, budget, true, true).out;
    for (std::vector<Change>* changes : {&mended.repaired, &mended.left})
        for (Change& change : *changes)
            change.offset += start;
    std::erase_if(mended.left, [&](const Change& c) { return !any_of_code(mended.repaired, c.code); });
    if (start > 0)
        mended.repaired.insert(mended.repaired.begin(), {Code::BYTE_ORDER_MARK, 0, "the byte-order mark EF BB BF"});
    if (padding > 0)
        mended.repaired.push_back({Code::END_PADDING, bytes.size() - padding,
                                   count_of(padding, "byte") + " of "
                                       + padding_name(static_cast<unsigned char>(bytes.back())) + " padding"});
    return mended;
}

// What was done to each kind of damage, once for all its places.
static std::string repaired_words(Code code, std::size_t count, const Change& first)
{
    switch (code) {
    case Code::BYTE_ORDER_MARK: return "took off " + first.what;
    case Code::END_PADDING: return "took off " + first.what + " at the end";
    case Code::LF_LINE_ENDS: return "put back the CR before " + count_of(count, "record mark") + " that had lost it";
    case Code::DOUBLED_CR: return "made " + count_of(count, "line end") + " of CR CR LF into CR LF";
    default: return first.what;
    }
}

static void print_change(const std::string& path, LineColumn place, const char* verdict, const std::string& what,
                         Code code)
{
    std::printf("%s:%llu:%llu: %s: %s [%s]\n", terminal_text(path).c_str(), static_cast<unsigned long long>(place.line),
                static_cast<unsigned long long>(place.column), verdict, terminal_text(what).c_str(),
                code_info(code).name);
}

static void print_changes(const std::string& path, const Mended& mended)
{
    std::map<Code, std::vector<const Change*>> repaired;
    for (const Change& change : mended.repaired)
        repaired[change.code].push_back(&change);
    std::vector<std::uint64_t> offsets;
    for (const auto& [code, changes] : repaired)
        offsets.push_back(changes.front()->offset);
    for (std::size_t i = 0; i < mended.left.size() && i < LEFT_SHOWN; ++i)
        offsets.push_back(mended.left[i].offset);
    Places places = lines_and_columns(path, offsets);
    for (const auto& [code, changes] : repaired)
        print_change(path, places.at(changes.front()->offset), "repaired",
                     repaired_words(code, changes.size(), *changes.front()), code);
    for (std::size_t i = 0; i < mended.left.size() && i < LEFT_SHOWN; ++i)
        print_change(path, places.at(mended.left[i].offset), "left", mended.left[i].what, mended.left[i].code);
    if (mended.left.size() > LEFT_SHOWN)
        std::printf("%s: left: %s more like these\n", terminal_text(path).c_str(),
                    std::to_string(mended.left.size() - LEFT_SHOWN).c_str());
}

// The source's file for a data file: the one its path names, or the one
// name beside it that differs in letter case alone. Two such names leave
// the choice to the person.
static std::optional<std::string> source_of(const std::string& path)
{
    if (identity_of_path(path))
        return path;
    std::vector<std::string> variants = case_variants(path);
    if (variants.size() == 1)
        return variants[0];
    for (const std::string& variant : variants)
        std::printf("%s: left: one of %zu names for %s, which one to copy is not told [name-case]\n",
                    terminal_text(variant).c_str(), variants.size(), terminal_text(name_part(path)).c_str());
    return std::nullopt;
}

// A data file of the source, opened: a directory, a device or a named
// pipe under a data file's name is refused, without waiting on a pipe.
struct SourceFile {
    std::string path;
    std::string_view wanted;  // the data file's name it is copied as
    SystemFile file = NO_FILE;
};

// The bytes of the open file, read to its end.
static std::optional<std::string> read_whole(SystemFile file)
{
    std::string bytes;
    unsigned char block[1 << 16];
    for (std::ptrdiff_t count; (count = read_from_file(file, block, sizeof block)) != 0;) {
        if (count < 0)
            return std::nullopt;
        bytes.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(count));
    }
    return bytes;
}

// Writes the bytes in pieces, so that an interrupt is seen between them.
static bool write_all_of(SystemFile file, std::string_view bytes)
{
    constexpr std::size_t PIECE = 1 << 20;
    while (!bytes.empty() && !interrupted()) {
        std::ptrdiff_t count = write_to_file(file, bytes.data(), std::min(bytes.size(), PIECE));
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return bytes.empty();
}

// A copy is written under a name of its own and takes its data file's name
// only once it is whole and on the volume, so that the destination never
// holds a data file cut short, whatever stops the copy. An interrupt ends
// the run once the partial copy is gone.
// @return why the copy was not written; empty when it was
static std::string write_copy(const OpenDirectory& destination, std::string_view name, std::string_view bytes,
                              SystemFile like)
{
    const std::string temporary = "." + std::string(name) + ".partial";
    SystemFile file = create_new_file_in(destination, temporary, like);
    if (file == NO_FILE)
        return last_failure_reason();
    bool whole = write_all_of(file, bytes) && sync_file(file);
    std::string reason = whole ? "" : last_failure_reason();
    whole = close_file(file) && whole;
    if (whole && !interrupted() && rename_in(destination, temporary, std::string(name)))
        return "";
    if (reason.empty())
        reason = last_failure_reason();
    remove_in(destination, temporary);
    if (interrupted())
        end_by_interrupt();
    return reason;
}

// @return whether the copy was written
static bool copy_data_file(const SourceFile& source, const OpenDirectory& destination, const std::string& target_prefix)
{
    std::optional<std::string> bytes = read_whole(source.file);
    if (!bytes) {
        std::fprintf(stderr, "ark_inspect: %s: a read failed: %s\n", terminal_text(source.path).c_str(),
                     last_failure_reason().c_str());
        return false;
    }
    Mended mended = mend(*bytes, source.wanted == BUDGET_FILE || source.wanted == BUDGET_SECOND_FILE);
    std::string target = data_path(target_prefix, source.wanted);
    std::string failure = write_copy(destination, source.wanted, mended.bytes, source.file);
    if (!failure.empty()) {
        std::fprintf(stderr, "ark_inspect: %s: cannot be written: %s\n", terminal_text(target).c_str(),
                     failure.c_str());
        return false;
    }
    std::printf("%s: copied to %s\n", terminal_text(source.path).c_str(), terminal_text(target).c_str());
    if (name_part(source.path) != source.wanted)
        std::printf("%s: repaired: the name, written as %s [name-case]\n", terminal_text(source.path).c_str(),
                    std::string(source.wanted).c_str());
    print_changes(source.path, mended);
    check_output();
    return true;
}

static void close_sources(std::vector<SourceFile>& sources)
{
    for (SourceFile& source : sources)
        if (source.file != NO_FILE)
            close_file(source.file);
    sources.clear();
}

// The source's data files, each opened, before anything is made.
// @return false when one is there but is no stored file or cannot be opened
static bool open_sources(const std::string& source_prefix, std::vector<SourceFile>& sources)
{
    for (std::string_view wanted : DATA_FILES) {
        std::optional<std::string> path = source_of(data_path(source_prefix, wanted));
        if (!path)
            continue;
        SystemFile file = open_stored_file(*path);
        if (file == NO_FILE) {
            std::string kind = names_directory(*path) ? "a directory" : refusing_kind(*path);
            std::fprintf(stderr, "ark_inspect: %s: %s\n", terminal_text(*path).c_str(),
                         kind.empty() ? ("cannot be opened: " + last_failure_reason()).c_str()
                                      : ("is " + kind + ", not a data file").c_str());
            return false;
        }
        sources.push_back(SourceFile{*path, wanted, file});
    }
    return true;
}

// The destination is opened once, made where it does not exist, and must
// be empty and apart from the source: a copy made into the source
// directory, or below it, could replace or read its own files.
static std::optional<OpenDirectory> open_destination(const std::string& destination, const std::string& source_prefix)
{
    bool existed = identity_of_path(destination).has_value();
    OpenDirectory directory = open_copy_directory(destination);
    const char* refusal = nullptr;
    if (directory.handle == NO_FILE || !directory_is_empty(directory))
        refusal = "the destination must be a new or empty directory";
    else if (lies_within(directory, containing_directory(data_path(source_prefix, BUDGET_FILE))))
        refusal = "the destination lies in the source's directory";
    if (!refusal)
        return directory;
    std::fprintf(stderr, "ark_inspect: %s: %s\n", terminal_text(destination).c_str(), refusal);
    close_directory(directory);
    if (!existed)
        remove_empty_directory(destination);
    return std::nullopt;
}

// What a copy that stopped part way leaves: the data files written whole,
// and those not written.
static void tell_written(const std::vector<SourceFile>& sources, std::size_t copied)
{
    std::string written, not_written;
    for (std::size_t i = 0; i < sources.size(); ++i)
        (i < copied ? written : not_written) += " " + std::string(sources[i].wanted);
    std::fprintf(stderr, "ark_inspect: repair stopped: written whole:%s; not written:%s\n",
                 written.empty() ? " none" : written.c_str(), not_written.c_str());
}

// The source prefix is read as the programs read it, a name part and all.
// A prefix that names a directory but lacks its separator has them read
// files beside the directory, not in it: where that finds none, the
// separator is what was meant, and is said to be missing.
static void tell_no_data_file(const std::string& source_prefix)
{
    if (!source_prefix.empty() && !ends_with_separator(source_prefix) && names_directory(source_prefix))
        std::fprintf(stderr, "ark_inspect: %s names a directory: end it with a separator, %s\n",
                     quoted(source_prefix).c_str(), quoted(source_prefix + "/").c_str());
    else
        std::fprintf(stderr, "ark_inspect: %s: no data file to copy\n", terminal_text(source_prefix).c_str());
}

int repair(const std::string& source_prefix, const std::string& destination)
{
    std::vector<SourceFile> sources;
    bool opened = open_sources(source_prefix, sources);
    if (opened && sources.empty())
        tell_no_data_file(source_prefix);
    std::optional<OpenDirectory> target;
    if (opened && !sources.empty())
        target = open_destination(destination, source_prefix);
    if (!target) {
        close_sources(sources);
        return NOT_WRITTEN;
    }
    defer_interrupts();
    std::string target_prefix = ends_with_separator(destination) ? destination : destination + "/";
    std::size_t copied = 0;
    while (copied < sources.size() && copy_data_file(sources[copied], *target, target_prefix))
        ++copied;
    bool whole = copied == sources.size();
    if (!whole)
        tell_written(sources, copied);
    close_sources(sources);
    close_directory(*target);
    if (interrupted())
        end_by_interrupt();
    allow_interrupts();
    if (!whole)
        return NOT_WRITTEN;
    std::printf("repair: %s written; the check of the copy follows\n", count_of(copied, "data file").c_str());
    std::fflush(stdout);
    return check_directory(target_prefix, false, FindingStyle{});
}
