// ark_inspect repair: a mended copy of a data directory (the mending of
// each file: mend.cc), written into a directory as if someone else could
// change it meanwhile.
#include "repair.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "check.h"
#include "copy_damage.h"
#include "data_file.h"
#include "file_position.h"
#include "finding_codes.h"
#include "inspection.h"
#include "mend.h"
#include "paths.h"
#include "standard_output.h"
#include "system.h"
#include "text_escape.h"

static constexpr int NOT_WRITTEN = 2;

// What was done to each kind of damage, once for all its places.
static std::string repaired_words(Code code, const Changes& changes)
{
    const std::string& first = changes.first.front().what;
    switch (code) {
    case Code::BYTE_ORDER_MARK: return "took off " + first;
    case Code::END_PADDING: return "took off " + first + " at the end";
    case Code::LF_LINE_ENDS: return "put back the CR before " + count_of(changes.count, "record mark") + " that had lost it";
    case Code::DOUBLED_CR: return "made " + count_of(changes.count, "line end") + " of CR CR LF into CR LF";
    case Code::CR_ADDED: return "took the CR off " + count_of(changes.count, "LF") + " that had stood alone";
    case Code::CR_TO_LF: return "made " + count_of(changes.count, "LF") + " that had been a CR alone into CR again";
    default: return first;
    }
}

static void print_change(const std::string& path, LineColumn place, const char* verdict, const std::string& what,
                         Code code)
{
    std::printf("%s:%llu:%llu: %s: %s [%s]\n", terminal_text(path).c_str(), static_cast<unsigned long long>(place.line),
                static_cast<unsigned long long>(place.column), verdict, terminal_text(what).c_str(),
                code_info(code).name);
}

// Each repair once, at its first place; the first places left, in the
// file's order, and how many more there are.
static void print_changes(const std::string& path, const Mending& mending)
{
    std::vector<std::pair<const Change*, Code>> left;
    std::uint64_t left_count = 0;
    for (const auto& [code, changes] : mending.left) {
        for (const Change& change : changes.first)
            left.push_back({&change, code});
        left_count += changes.count;
    }
    std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.first->offset < b.first->offset; });
    left.resize(std::min(left.size(), PLACES_KEPT));
    std::vector<std::uint64_t> offsets;
    for (const auto& [code, changes] : mending.repaired)
        offsets.push_back(changes.first.front().offset);
    for (const auto& [change, code] : left)
        offsets.push_back(change->offset);
    Places places = lines_and_columns(path, offsets);
    for (const auto& [code, changes] : mending.repaired)
        print_change(path, places.at(changes.first.front().offset), "repaired", repaired_words(code, changes), code);
    for (const auto& [change, code] : left)
        print_change(path, places.at(change->offset), "left", change->what, code);
    if (left_count > left.size())
        std::printf("%s: left: %s more like these\n", terminal_text(path).c_str(),
                    std::to_string(left_count - left.size()).c_str());
}

// The source's file for a data file: the one its path names, or the one
// name beside it that differs in letter case alone. Two such names leave
// the choice to the person. A name that stands there but leads nowhere (a
// loop of links, a link to nothing) is the source's, and its opening says
// why it cannot be copied.
static std::optional<std::string> source_of(const std::string& path)
{
    if (identity_of_path(path) || has_entry(path))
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
    std::optional<FileState> opened;  // as it stood when opened
};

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

// The copy being written, under a name of its own, removed however the
// copy ends unless it took its data file's name: a failure, an interrupt,
// memory that runs out, thrown or (see `remove_partial_at_exit`) ending
// the process at once.
struct PartialCopy {
    const OpenDirectory& directory;
    std::string name;
    SystemFile file = NO_FILE;  // open while it is written
    bool made = false, renamed = false;

    PartialCopy(const OpenDirectory& into, const SourceFile& source);
    ~PartialCopy();
    PartialCopy(const PartialCopy&) = delete;
    PartialCopy& operator=(const PartialCopy&) = delete;
};

// The name a data file's copy is written under until it is whole.
static std::string partial_name(std::string_view data_file)
{
    return "." + std::string(data_file) + ".partial";
}

// The one partial copy in hand, for the exit that runs no destructor.
static PartialCopy* partial_in_hand = nullptr;

// Removes the partial copy, as far as that can be done without memory: no
// failure may leave a destructor or an exit handler.
static void remove_partial(const PartialCopy& partial) noexcept
{
    try {
        remove_in(partial.directory, partial.name);
    } catch (...) {
    }
}

static void remove_partial_at_exit()
{
    if (partial_in_hand && !partial_in_hand->renamed)
        remove_partial(*partial_in_hand);
}

PartialCopy::PartialCopy(const OpenDirectory& into, const SourceFile& source)
    : directory(into), name(partial_name(source.wanted))
{
    file = create_new_file_in(directory, name, source.file);
    made = file != NO_FILE;
    if (made)
        partial_in_hand = this;
}

PartialCopy::~PartialCopy()
{
    if (file != NO_FILE)
        close_file(file);
    if (made && !renamed)
        remove_partial(*this);
    if (partial_in_hand == this)
        partial_in_hand = nullptr;
}

// A copy written whole, its identity held until its check has been made,
// so that no file put in its place can take that identity meanwhile.
struct WrittenCopy {
    SystemFile held = NO_FILE;
    std::optional<FileIdentity> identity;
};

// How a copy ended: written whole, or why not, as told after the source's
// name; nothing is told of a copy an interrupt stopped.
struct CopyEnd {
    bool written = false;
    std::string failure;
    WrittenCopy copy = {};
};

static const char CHANGED[] = "changed while it was read: copy again when nothing writes to it";

// Puts a partial copy written whole on the volume, and holds it.
// @return why it could not be; empty when it was
static std::string make_lasting(PartialCopy& partial, WrittenCopy& copy)
{
    if (!sync_file(partial.file))
        return last_failure_reason();
    copy = {hold_identity(partial.file), identity_of_file(partial.file)};
    bool closed = close_file(partial.file);
    partial.file = NO_FILE;
    return closed ? "" : last_failure_reason();
}

// A copy is written under a name of its own and takes its data file's name
// only once it is whole and on the volume, so that the destination never
// holds a data file cut short, whatever stops the copy. The first failure,
// or an interrupt, ends the copy at once. A source that was written while
// it was read gives no copy: what was read is neither its old bytes nor
// its new.
static CopyEnd write_copy(const OpenDirectory& destination, const SourceFile& source, const std::string& target,
                          Mending& mending)
{
    const std::string not_copied = "cannot be copied to " + terminal_text(target) + ": ";
    PartialCopy partial(destination, source);
    if (!partial.made)
        return {false, not_copied + last_failure_reason()};
    bool budget = source.wanted == BUDGET_FILE || source.wanted == BUDGET_SECOND_FILE;
    bool write_failed = false;
    MendedPiece write = [&](std::string_view bytes) {
        write_failed = !write_all_of(partial.file, bytes);
        return !write_failed;
    };
    bool whole = mend_file(source.file, budget, write, mending);
    std::string failure = whole ? "" : (write_failed ? not_copied : "cannot be read: ") + last_failure_reason();
    bool changed = state_of_file(source.file) != source.opened;
    WrittenCopy copy;
    if (whole && !changed && !interrupted()) {
        std::string reason = make_lasting(partial, copy);
        if (reason.empty() && !interrupted()
            && (partial.renamed = rename_in(destination, partial.name, std::string(source.wanted))))
            return {true, "", copy};
        failure = not_copied + (reason.empty() ? last_failure_reason() : reason);
    }
    if (copy.held != NO_FILE)
        close_file(copy.held);
    if (interrupted())
        return {};
    return {false, changed ? CHANGED : failure};
}

// @return the copy, held; none when it was not written
static std::optional<WrittenCopy> copy_data_file(const SourceFile& source, const OpenDirectory& destination,
                                                  const std::string& target_prefix)
{
    std::string target = data_path(target_prefix, source.wanted);
    Mending mending;
    CopyEnd end = write_copy(destination, source, target, mending);
    if (!end.written) {
        if (!end.failure.empty())
            std::fprintf(stderr, "ark_inspect: %s: %s\n", terminal_text(source.path).c_str(), end.failure.c_str());
        return std::nullopt;
    }
    std::printf("%s: copied to %s\n", terminal_text(source.path).c_str(), terminal_text(target).c_str());
    if (name_part(source.path) != source.wanted)
        std::printf("%s: repaired: the name, written as %s [name-case]\n", terminal_text(source.path).c_str(),
                    std::string(source.wanted).c_str());
    print_changes(source.path, mending);
    check_output();
    return end.copy;
}

static void close_sources(std::vector<SourceFile>& sources)
{
    for (SourceFile& source : sources)
        if (source.file != NO_FILE)
            close_file(source.file);
    sources.clear();
}

// The source's data files, each opened, before anything is made.
// @return false when one is there but is no stored file, cannot be opened,
// or was re-encoded (UTF-16, or texts in UTF-8), which no mending undoes
static bool open_sources(const std::string& source_prefix, std::vector<SourceFile>& sources)
{
    for (std::string_view wanted : DATA_FILES) {
        std::optional<std::string> path = source_of(data_path(source_prefix, wanted));
        if (!path)
            continue;
        SystemFile file = open_stored_file(*path);
        if (file == NO_FILE) {
            std::fprintf(stderr, "ark_inspect: %s: %s\n", terminal_text(*path).c_str(),
                         stored_file_refusal(*path).c_str());
            return false;
        }
        sources.push_back(SourceFile{*path, wanted, file, state_of_file(file)});
        if (std::string form = reencoding_of(file); !form.empty()) {
            std::fprintf(stderr, "ark_inspect: %s: %s: repair changes nothing of a re-encoded file; iconv -f %s -t "
                                 "CP437 (or CP850) converts it back into the bytes of its DOS code page\n",
                         terminal_text(*path).c_str(),
                         form == "UTF-8" ? "its texts look converted to UTF-8" : ("the file is in " + form).c_str(),
                         form.c_str());
            return false;
        }
    }
    return true;
}

// The prefix of the files in the directory.
static std::string directory_prefix(const std::string& directory)
{
    return ends_with_separator(directory) ? directory : directory + "/";
}

// A partial copy that a repair stopped by force left in the directory
// (".budget.ark.partial"), which a listing shows no more than the hidden
// file it is; empty where it holds none.
static std::string leftover_partial(const std::string& destination)
{
    for (const std::string& name : names_in_directory(destination))
        for (std::string_view data_file : DATA_FILES)
            if (name == partial_name(data_file))
                return name;
    return {};
}

// The destination is opened once, made where it does not exist, and must
// be empty and apart from the source: a copy made into the source
// directory, or below it, could replace or read its own files.
static std::optional<OpenDirectory> open_destination(const std::string& destination, const std::string& source_prefix)
{
    bool existed = identity_of_path(destination).has_value();
    OpenDirectory directory = open_copy_directory(destination);
    std::string refusal;
    if (directory.handle == NO_FILE && !existed)
        refusal = "cannot be made: " + last_failure_reason();
    else if (directory.handle == NO_FILE || !directory_is_empty(directory))
        refusal = "the destination must be a new or empty directory";
    else if (lies_within(directory, containing_directory(data_path(source_prefix, BUDGET_FILE))))
        refusal = "the destination lies in the source's directory";
    if (refusal.empty())
        return directory;
    if (std::string partial = leftover_partial(destination); !partial.empty() && directory.handle != NO_FILE)
        refusal += ", and it holds " + partial + ", a partial copy that a repair stopped by force left: "
                   + remove_command(data_path(directory_prefix(destination), partial)) + " removes it";
    std::fprintf(stderr, "ark_inspect: %s: %s\n", terminal_text(destination).c_str(), refusal.c_str());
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

// The check of the copy reads it by its path, as the programs will: the
// path must still lead to the directory repair wrote into, and each data
// file's name there to the file it wrote, or the check would vouch for
// what someone else put in their place.
static bool copies_in_place(const OpenDirectory& target, const std::string& destination,
                            const std::vector<SourceFile>& sources, const std::vector<WrittenCopy>& copies)
{
    std::string replaced;
    if (!same_file(identity_of_path(destination), identity_of_file(target.handle)))
        replaced = destination;
    for (std::size_t i = 0; i < copies.size() && replaced.empty(); ++i)
        if (!same_file(identity_in(target, std::string(sources[i].wanted)), copies[i].identity))
            replaced = data_path(directory_prefix(destination), sources[i].wanted);
    if (replaced.empty())
        return true;
    std::fprintf(stderr, "ark_inspect: %s: was replaced after it was written, by another process: the copy is not "
                         "checked, and is not to be trusted\n", terminal_text(replaced).c_str());
    return false;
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
    static const bool removes_at_exit = std::atexit(remove_partial_at_exit) == 0;
    (void)removes_at_exit;
    std::string target_prefix = directory_prefix(destination);
    std::vector<WrittenCopy> copies;
    while (copies.size() < sources.size() && !interrupted()) {
        std::optional<WrittenCopy> copy = copy_data_file(sources[copies.size()], *target, target_prefix);
        if (!copy)
            break;
        copies.push_back(*copy);
    }
    std::size_t copied = copies.size();
    bool whole = copied == sources.size();
    if (!whole || interrupted())
        tell_written(sources, copied);
    whole = whole && copies_in_place(*target, destination, sources, copies);
    close_sources(sources);
    close_directory(*target);
    if (interrupted())
        end_by_interrupt();
    allow_interrupts();
    int status = NOT_WRITTEN;
    if (whole) {
        std::printf("repair: %s written; the check of the copy follows\n", count_of(copied, "data file").c_str());
        std::fflush(stdout);
        status = check_directory(target_prefix, false, FindingStyle{});
    }
    for (const WrittenCopy& copy : copies)
        if (copy.held != NO_FILE)
            close_file(copy.held);
    return status;
}
