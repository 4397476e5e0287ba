// Mending a data file's bytes, a block at a time. A CR belongs before every
// record mark, so an LF (or 0x01) that stands where a record ends and has
// lost its CR gets it back, and a CR doubled there loses one. Where the
// layout does not fix a place (inside budget field 9, or inside a
// portfolio record), the bytes are left as they are and said to be left.
#include "mend.h"

#include <algorithm>
#include <optional>

#include "copy_damage.h"
#include "data_file.h"
#include "inspection.h"
#include "text_escape.h"

namespace {

constexpr std::size_t BLOCK = 1 << 20;

// The bytes of a stretch of the file, read a block at a time, each byte
// reachable with the two that follow it.
struct BodyReader {
    SystemFile file;
    std::uint64_t start, size;  // of the stretch, in the file
    std::vector<unsigned char> block = {};
    std::uint64_t block_at = 0;  // where the block begins in the stretch
    bool failed = false;

    // The byte at `i` of the stretch; -1 past its end or where it cannot be read.
    int at(std::uint64_t i)
    {
        if (i >= size || failed)
            return -1;
        if (i < block_at || i >= block_at + block.size())
            load(i);
        return failed ? -1 : block[i - block_at];
    }

    // An interrupt that a repair defers ends the walk at the next block, as
    // a failed read does.
    void load(std::uint64_t i)
    {
        if (interrupted()) {
            failed = true;
            return;
        }
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK, size - i)));
        block_at = i;
        for (std::size_t done = 0; done < block.size();) {
            std::ptrdiff_t count = read_from_file_at(file, block.data() + done, block.size() - done, start + i + done);
            if (count <= 0) {
                failed = true;
                return;
            }
            done += static_cast<std::size_t>(count);
        }
    }
};

// The walk over the stretch's bytes, with its field count since the record
// began; `started` tells a portfolio file's first CR, which begins a record.
struct Walk {
    BodyReader& in;
    bool budget;
    bool put_back_crs;       // the file lost the CRs of its line ends
    bool lost_excluded_crs;  // and before 0x01 too
    bool lone_crs_lost;      // its CRs that no LF followed became LF
    bool crs_added;          // a CR was put before its every LF
    // or it may have been: a CR was doubled and no LF stands alone, but
    // a CR LF that is no doubled CR's is as likely to be the file's own
    bool crs_may_be_added;
    const MendedPiece* write;  // none: the walk only counts
    Mending* out;
    std::uint64_t offset_in_file;  // of the stretch's first byte
    std::string pending = {};      // mended bytes not yet written
    int last_out = -1;             // the last byte of the mended bytes
    bool write_failed = false;
    std::int64_t fields = 0;
    bool started = false;
    bool excluded = false;  // as the budget scanner holds it: a CR ends it, an LF alone does not
    std::uint64_t marks_with_cr = 0, marks_without_cr = 0;  // where a record ends
    std::uint64_t lone_crs = 0;           // CRs that no LF follows
    std::uint64_t bare_lfs = 0;           // LFs with no CR before them
    std::uint64_t doubled_crs = 0;        // CR CR LF, where a record ends
    std::uint64_t single_crs = 0;         // CR LF that is no doubled CR's, where a record ends
    // LFs with no CR before them, where a record ends, that stand where a CR
    // alone does in a DOS file: before 0x01, or as the file's last byte.
    std::uint64_t lf_for_lone_cr = 0;
    std::uint64_t first_lf_for_lone_cr = 0;
    bool lf_ends_file = false;
};

void emit(Walk& walk, unsigned char byte)
{
    walk.last_out = byte;
    if (!walk.write)
        return;
    walk.pending += static_cast<char>(byte);
    if (walk.pending.size() >= BLOCK) {
        walk.write_failed = !(*walk.write)(walk.pending);
        walk.pending.clear();
    }
}

void note(std::map<Code, Changes>& changes, Code code, std::uint64_t offset, const char* what)
{
    Changes& kind = changes[code];
    if (kind.first.size() < PLACES_KEPT)
        kind.first.push_back({offset, what});
    ++kind.count;
}

void repaired(Walk& walk, Code code, std::uint64_t i, const char* what)
{
    if (walk.write)
        note(walk.out->repaired, code, walk.offset_in_file + i, what);
}

void left(Walk& walk, Code code, std::uint64_t i, const char* what)
{
    if (walk.write)
        note(walk.out->left, code, walk.offset_in_file + i, what);
}

bool in_field_9(const Walk& walk)
{
    return walk.budget && walk.fields == MULTILINE_FIELD;
}

// Where a record mark may stand: after a budget record's fields (0, 4, 8,
// 12 ... terminators, not inside field 9), after a portfolio record's 23.
bool at_record_end(const Walk& walk)
{
    if (walk.budget)
        return !in_field_9(walk) && record_may_end_after(walk.fields);
    return !walk.started || walk.fields >= static_cast<std::int64_t>(PORTFOLIO_FIELDS);
}

// Whether more CRs, then an LF, follow the CR at `i`: a line end with its
// CR doubled, or doubled more than once.
bool doubled_cr_at(Walk& walk, std::uint64_t i)
{
    std::uint64_t j = i + 1;
    while (walk.in.at(j) == RECORD_END)
        ++j;
    return j > i + 1 && walk.in.at(j) == MARK_ACTIVE;
}

void begin_record(Walk& walk)
{
    walk.fields = 0;
    walk.started = true;
}

void take_cr(Walk& walk, std::uint64_t i)
{
    // A doubled CR is no CR alone: mended, it is the CR of a CR LF.
    bool doubled = doubled_cr_at(walk, i);
    walk.lone_crs += walk.in.at(i + 1) != MARK_ACTIVE && !doubled;
    bool record_end = at_record_end(walk);
    // A line end with its CR doubled more than once is one line end.
    bool first_of_line_end = walk.in.at(i - 1) != RECORD_END;
    if (doubled) {
        if (record_end) {
            if (first_of_line_end) {
                ++walk.doubled_crs;
                repaired(walk, Code::DOUBLED_CR, i, "CR CR LF");
            }
            return;
        }
        if (first_of_line_end)
            left(walk, Code::DOUBLED_CR, i,
                 in_field_9(walk) ? "a CR CR LF inside field 9, which may hold it as it is"
                                  : "a CR CR LF inside a record, where the layout puts no line end");
    }
    // Where a copy put a CR before every LF, a CR LF that is no doubled CR
    // was an LF alone.
    bool single = walk.in.at(i + 1) == MARK_ACTIVE && walk.last_out != RECORD_END && first_of_line_end;
    walk.single_crs += single && record_end;
    // At the file's end or right before 0x01 a CR LF keeps its CR: an LF
    // alone there is what a copy that made CRs alone into LF leaves, and a
    // repair of the copy would take it for one. Both read alike there, but
    // for a portfolio record before 0x01, which the 0x01 excludes where no
    // CR has ended it: that one is left.
    int after_lf = walk.in.at(i + 2);
    bool before_end = after_lf >= 0;
    if (walk.crs_added && single && before_end && after_lf != MARK_EXCLUDED) {
        repaired(walk, Code::CR_ADDED, i, "CR LF");
        return;
    }
    if (walk.crs_added && single && after_lf == MARK_EXCLUDED && !walk.budget)
        left(walk, Code::CR_ADDED, i,
             "a CR LF before 0x01, which may be an LF alone that the copy gave a CR (without the CR, the 0x01 "
             "excludes the record that the CR ends)");
    // Read as an LF alone, such a CR LF would keep a budget record's
    // exclusion for the record after it, and not end a portfolio record.
    if (walk.crs_may_be_added && single && before_end && record_end && (walk.excluded || !walk.budget))
        left(walk, Code::DOUBLED_CR, i,
             walk.budget ? "a CR LF after an excluded record, which may be an LF alone (which keeps the exclusion) "
                           "that the copy gave a CR as it doubled the CR of a CR LF"
                         : "a CR LF where a record ends, which may be an LF alone (which ends no record) that the copy "
                           "gave a CR as it doubled the CR of a CR LF");
    emit(walk, RECORD_END);
    walk.excluded = walk.excluded && !record_end;
    // A portfolio record begins at its CR, a budget record at its mark. Only
    // a CR before an LF tells of line ends that kept their CRs: a copy that
    // drops them keeps every other.
    if (!walk.budget && record_end) {
        walk.marks_with_cr += walk.in.at(i + 1) == MARK_ACTIVE;
        begin_record(walk);
    }
}

// Whether the mended bytes so far end where a field or record did: a line
// end that lost its CR stood there, where one after other bytes may be one
// of them.
bool after_field_end(const Walk& walk)
{
    return walk.last_out < 0 || walk.last_out == FIELD_TERMINATOR || is_mark(static_cast<unsigned char>(walk.last_out));
}

// Whether the LF at `i` stands where a CR alone does in a DOS file, with
// no CR before it where a record ends: before 0x01 (a CR LF there would
// begin an empty record), or at the file's end right after a field
// terminator or mark (after other bytes, an LF there may be the file's
// own). Where the file lost its lone CRs, and at the end only where it
// kept its CR LF pairs (where they were lost too, it ended with one), it
// was such a CR.
bool where_lone_cr_stands(Walk& walk, std::uint64_t i, unsigned char byte)
{
    int next = walk.in.at(i + 1);
    return byte == MARK_ACTIVE && walk.last_out != RECORD_END
           && (next == MARK_EXCLUDED || (next < 0 && after_field_end(walk)));
}

// Whether an LF, or a CR and an LF, stand at `i`: a repair that leaves a
// 0x01 before an LF puts the LF's CR back, and must read its own copy alike.
bool line_end_at(Walk& walk, std::uint64_t i)
{
    return walk.in.at(i) == MARK_ACTIVE || (walk.in.at(i) == RECORD_END && walk.in.at(i + 1) == MARK_ACTIVE);
}

void take_mark(Walk& walk, std::uint64_t i, unsigned char byte)
{
    bool lost_cr = walk.last_out != RECORD_END;
    walk.excluded = walk.excluded || byte == MARK_EXCLUDED;
    if (at_record_end(walk)) {
        bool ends_file = walk.in.at(i + 1) < 0;
        bool lone_cr_place = where_lone_cr_stands(walk, i, byte);
        walk.lf_ends_file = lone_cr_place && ends_file;
        if (lone_cr_place && walk.lf_for_lone_cr++ == 0)
            walk.first_lf_for_lone_cr = walk.offset_in_file + i;
        if (walk.lone_crs_lost && lone_cr_place && !(ends_file && walk.put_back_crs)) {
            repaired(walk, Code::CR_TO_LF, i, "LF");
            take_cr(walk, i);
            return;
        }
        if (walk.lone_crs_lost && !walk.put_back_crs && byte == MARK_ACTIVE && lost_cr)
            left(walk, Code::CR_TO_LF, i,
                 "an LF with no CR before it where a record ends, which may be a CR alone that the copy made LF, "
                 "or an LF of the file");
        if (byte == MARK_ACTIVE)
            ++(lost_cr ? walk.marks_without_cr : walk.marks_with_cr);
        bool puts_cr_back = lost_cr && walk.put_back_crs && (byte == MARK_ACTIVE || walk.lost_excluded_crs);
        bool ambiguous = byte == MARK_EXCLUDED && !walk.budget && line_end_at(walk, i + 1);
        // A budget record's 0x01 reads the same with a CR before it or not.
        if (puts_cr_back && !after_field_end(walk) && (byte == MARK_ACTIVE || !walk.budget)) {
            // As the programs read it: a budget record begins at an LF, a
            // portfolio record only at a CR. A portfolio 0x01 left before a
            // line end is read as the record's own, as below, whether or
            // not the file lost the CRs of its 0x01 marks: the line end
            // ends the record, and its own copy reads the same.
            left(walk, Code::LF_LINE_ENDS, i,
                 byte == MARK_ACTIVE ? "an LF after bytes that follow a record's fields, which may end the record or "
                                       "be one of those bytes"
                                     : "a 0x01 after bytes that follow a record's fields, which may be the next "
                                       "record's mark or one of those bytes");
            emit(walk, byte);
            if (walk.budget || (byte == MARK_EXCLUDED && !ambiguous))
                begin_record(walk);
            return;
        }
        if (puts_cr_back && !ambiguous) {
            repaired(walk, Code::LF_LINE_ENDS, i, byte == MARK_ACTIVE ? "LF" : "0x01");
            emit(walk, RECORD_END);
        } else if (lost_cr && walk.put_back_crs && ambiguous) {
            // Read as the record's own: the line end that follows ends it.
            left(walk, Code::LF_LINE_ENDS, i,
                 "a 0x01 after a record's last field and before a line end, which may be its exclusion or the "
                 "next record's mark");
            emit(walk, byte);
            return;
        }
        emit(walk, byte);
        begin_record(walk);
        return;
    }
    if (byte == MARK_ACTIVE && lost_cr)
        left(walk, Code::LF_LINE_ENDS, i,
             in_field_9(walk) ? "an LF inside field 9, which may hold line breaks of either kind"
                              : "an LF inside a record, where the layout puts no line end");
    emit(walk, byte);
}

// The walk ends at the first failed write: nothing after it is mended.
// @return false when a read or a write failed
bool walk_records(Walk& walk)
{
    for (std::uint64_t i = 0; i < walk.in.size && !walk.write_failed; ++i) {
        int read = walk.in.at(i);
        if (read < 0)
            return false;
        auto byte = static_cast<unsigned char>(read);
        if (byte == RECORD_END) {
            take_cr(walk, i);
        } else if (is_mark(byte)) {
            walk.bare_lfs += byte == MARK_ACTIVE && walk.in.at(i - 1) != RECORD_END;
            take_mark(walk, i, byte);
        } else {
            walk.fields += byte == FIELD_TERMINATOR;
            emit(walk, byte);
        }
    }
    if (walk.write && !walk.pending.empty() && !walk.write_failed)
        walk.write_failed = !(*walk.write)(walk.pending);
    return !walk.in.failed && !walk.write_failed;
}

// A copy that turns every CR that no LF follows into LF leaves none, and
// an LF where such a CR stood: before 0x01 where a record ends, or, where
// the file kept its CR LF pairs, at the file's end.
bool lone_crs_lost(const Walk& counted)
{
    bool before_excluded = counted.lf_for_lone_cr > (counted.lf_ends_file ? 1u : 0u);
    bool at_end = counted.lf_ends_file && counted.marks_with_cr > 0;
    return counted.lone_crs == 0 && (before_excluded || at_end);
}

// A text-mode copy turns every CR LF into LF, and leaves none: only then
// are the CRs of a file's marks put back. The LFs of its marks that a copy
// that also turned CRs alone into LF made of them (before 0x01, at the
// end) are no CR LF's.
bool lost_crlf_pairs(const Walk& counted)
{
    std::uint64_t from_lone_crs = lone_crs_lost(counted) ? counted.lf_for_lone_cr : 0;
    return counted.marks_with_cr == 0 && counted.marks_without_cr > from_lone_crs;
}

// Up to `count` bytes of the file from the offset.
std::string bytes_at(SystemFile file, std::uint64_t offset, std::size_t count)
{
    std::string bytes(count, '\0');
    std::size_t done = 0;
    for (std::ptrdiff_t read; done < count
                              && (read = read_from_file_at(file, reinterpret_cast<unsigned char*>(bytes.data()) + done,
                                                           count - done, offset + done)) > 0;)
        done += static_cast<std::size_t>(read);
    bytes.resize(done);
    return bytes;
}

// The padding is looked for in the file's last bytes, as check looks.
constexpr std::size_t TAIL_BYTES = 1 << 16;

// The stretch of a file that holds its records: after any byte-order
// marks (a file saved as Unicode twice over has two), before any padding.
struct RecordBytes {
    std::uint64_t start, padding;
    unsigned char pad;
};

// Where the bytes after the file's byte-order marks begin.
std::uint64_t after_byte_order_marks(SystemFile file)
{
    std::uint64_t start = 0;
    while (bytes_at(file, start, UTF8_BOM.size()) == UTF8_BOM)
        start += UTF8_BOM.size();
    return start;
}

std::optional<RecordBytes> record_bytes_of(SystemFile file, std::uint64_t size)
{
    std::uint64_t start = after_byte_order_marks(file);
    std::uint64_t tail_at = std::max(start, size > TAIL_BYTES ? size - TAIL_BYTES : 0);
    std::string tail = bytes_at(file, tail_at, static_cast<std::size_t>(size - tail_at));
    if (tail.size() != size - tail_at)
        return std::nullopt;
    return RecordBytes{start, end_padding(tail), static_cast<unsigned char>(tail.empty() ? '\0' : tail.back())};
}

}  // namespace

// A byte-order mark and the end padding come off first. An LF where a
// record ends, with no CR before it, is data of the file unless the file
// lost the CRs of its line ends, as a text-mode copy makes it lose them
// all: only then are they put back, and those before 0x01 too. A portfolio
// record's 0x01 after its last field and right before an LF is its own
// exclusion as much as the next record's mark, and is left; in a budget
// file both read the same. What a kind of damage leaves ambiguous is told
// only where that damage was found, since in an undamaged file the same
// bytes are simply the data.
bool mend_file(SystemFile file, bool budget, const MendedPiece& write, Mending& mending)
{
    std::uint64_t size = stored_file_size(file).value_or(0);
    std::optional<RecordBytes> records = record_bytes_of(file, size);
    if (!records)
        return false;
    auto [start, padding, pad] = *records;
    BodyReader body{file, start, size - start - padding};
    Walk counted{body, budget, false, false, false, false, false, nullptr, &mending, start};
    if (!walk_records(counted))
        return false;
    bool put_back = lost_crlf_pairs(counted);
    // A copy that put a CR before every LF left no LF alone, and doubled CRs
    // at record ends, but where the file held an LF alone. With no more of
    // them than CR LFs, either may be the file's own.
    bool crs_added = counted.bare_lfs == 0 && counted.doubled_crs > counted.single_crs;
    bool crs_may_be_added = !crs_added && counted.bare_lfs == 0 && counted.doubled_crs > 0;
    // A copy that dropped every CR, CRs alone among them, took those before
    // 0x01 too; one that kept the CRs alone kept those.
    bool excluded_crs_lost = put_back && counted.lone_crs == 0;
    Walk mended{body, budget, put_back, excluded_crs_lost, lone_crs_lost(counted), crs_added, crs_may_be_added,
                &write, &mending, start};
    if (!walk_records(mended))
        return false;
    // A damage is found where it was mended, or where the bytes show it
    // though every place it left is one of two readings.
    auto found = [&](Code code) {
        return mending.repaired.contains(code) || (code == Code::LF_LINE_ENDS && put_back)
               || (code == Code::CR_TO_LF && mended.lone_crs_lost) || (code == Code::CR_ADDED && crs_added);
    };
    std::erase_if(mending.left, [&](const auto& kind) { return !found(kind.first); });
    if (start > 0)
        note(mending.repaired, Code::BYTE_ORDER_MARK, 0,
             start == UTF8_BOM.size() ? "the byte-order mark EF BB BF" : "the byte-order marks EF BB BF");
    if (padding > 0) {
        std::string what = count_of(padding, "byte") + " of " + padding_name(pad) + " padding";
        Changes& kind = mending.repaired[Code::END_PADDING];
        kind.first.push_back({size - padding, what});
        kind.count = 1;
    }
    return true;
}

// What the bytes alone show, a block at a time and far faster than a walk
// of the records: a CR that neither a CR nor an LF follows rules the copy
// out, and without an LF before 0x01 or at the end it left nothing.
static bool may_have_lost_lone_crs(SystemFile file, std::uint64_t start, std::uint64_t size)
{
    bool lf_where_a_cr_stood = false;
    int before = -1;  // the byte before the block
    for (std::uint64_t at = 0; at < size; at += BLOCK) {
        // One byte more than the block, to see what follows its last.
        std::string bytes = bytes_at(file, start + at, static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK + 1, size - at)));
        std::string_view own = std::string_view(bytes).substr(0, BLOCK);
        for (std::size_t cr = own.find('\r'); cr != std::string_view::npos; cr = own.find('\r', cr + 1))
            if (cr + 1 == bytes.size() || (bytes[cr + 1] != '\n' && bytes[cr + 1] != '\r'))
                return false;
        for (std::size_t mark = own.find('\x01'); mark != std::string_view::npos; mark = own.find('\x01', mark + 1))
            lf_where_a_cr_stood = lf_where_a_cr_stood || (mark > 0 ? bytes[mark - 1] : before) == '\n';
        if (own.empty())
            return false;
        before = own.back();
    }
    return lf_where_a_cr_stood || before == '\n';
}

std::optional<std::uint64_t> lone_crs_turned_to_lf(SystemFile file, bool budget)
{
    std::uint64_t size = stored_file_size(file).value_or(0);
    std::optional<RecordBytes> records = record_bytes_of(file, size);
    if (!records)
        return std::nullopt;
    BodyReader body{file, records->start, size - records->start - records->padding};
    if (!may_have_lost_lone_crs(file, body.start, body.size))
        return std::nullopt;
    Mending unused;
    Walk counted{body, budget, false, false, false, false, false, nullptr, &unused, records->start};
    if (!walk_records(counted) || !lone_crs_lost(counted))
        return std::nullopt;
    return counted.first_lf_for_lone_cr;
}

std::string reencoding_of(SystemFile file)
{
    std::string form = utf16_form(bytes_at(file, 0, UTF16_SIGNATURE_BYTES));
    if (!form.empty())
        return form;
    std::uint64_t start = after_byte_order_marks(file);
    BodyReader in{file, start, stored_file_size(file).value_or(start) - start};
    std::uint64_t characters = 0;
    for (std::uint64_t i = 0; i < in.size; ++i) {
        int byte = in.at(i);
        if (byte < 0)
            return {};
        if (byte < 0x80)
            continue;
        std::string piece;
        for (std::uint64_t k = i; k < i + 4 && in.at(k) >= 0; ++k)
            piece += static_cast<char>(in.at(k));
        std::size_t length = utf8_character_at(piece, 0);
        if (length == 0)
            return {};
        ++characters;
        i += length - 1;
    }
    return characters > 0 ? "UTF-8" : "";
}
