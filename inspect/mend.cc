// Mending a data file's bytes, a block at a time. A CR belongs before every
// record mark, so an LF (or 0x01) that stands where a record ends and has
// lost its CR gets it back, and a CR doubled there loses one. Where the
// layout does not fix a place (inside budget field 9, or inside a
// portfolio record), the bytes are left as they are and said to be left.
#include "mend.h"

#include <algorithm>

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

    void load(std::uint64_t i)
    {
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
    const MendedPiece* write;  // none: the walk only counts
    Mending* out;
    std::uint64_t offset_in_file;  // of the stretch's first byte
    std::string pending = {};      // mended bytes not yet written
    int last_out = -1;             // the last byte of the mended bytes
    bool write_failed = false;
    std::int64_t fields = 0;
    bool started = false;
    std::uint64_t marks_with_cr = 0, marks_without_cr = 0;  // where a record ends
};

void emit(Walk& walk, unsigned char byte)
{
    walk.last_out = byte;
    if (!walk.write)
        return;
    walk.pending += static_cast<char>(byte);
    if (walk.pending.size() >= BLOCK && !walk.write_failed) {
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
    bool record_end = at_record_end(walk);
    if (doubled_cr_at(walk, i)) {
        if (record_end) {
            repaired(walk, Code::DOUBLED_CR, i, "CR CR LF");
            return;
        }
        left(walk, Code::DOUBLED_CR, i,
             in_field_9(walk) ? "a CR CR LF inside field 9, which may hold it as it is"
                              : "a CR CR LF inside a record, where the layout puts no line end");
    }
    emit(walk, RECORD_END);
    // A portfolio record begins at its CR, a budget record at its mark. Only
    // a CR before an LF tells of line ends that kept their CRs: a copy that
    // drops them keeps every other.
    if (!walk.budget && record_end) {
        walk.marks_with_cr += walk.in.at(i + 1) == MARK_ACTIVE;
        begin_record(walk);
    }
}

void take_mark(Walk& walk, std::uint64_t i, unsigned char byte)
{
    bool lost_cr = walk.last_out != RECORD_END;
    if (at_record_end(walk)) {
        if (byte == MARK_ACTIVE)
            ++(lost_cr ? walk.marks_without_cr : walk.marks_with_cr);
        bool ambiguous = byte == MARK_EXCLUDED && !walk.budget && walk.in.at(i + 1) == MARK_ACTIVE;
        if (lost_cr && walk.put_back_crs && (byte == MARK_ACTIVE || walk.lost_excluded_crs) && !ambiguous) {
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

// @return false when a read or a write failed
bool walk_records(Walk& walk)
{
    for (std::uint64_t i = 0; i < walk.in.size; ++i) {
        int read = walk.in.at(i);
        if (read < 0)
            return false;
        auto byte = static_cast<unsigned char>(read);
        if (byte == RECORD_END) {
            take_cr(walk, i);
        } else if (is_mark(byte)) {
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
    // A file saved as Unicode twice over has two marks.
    std::uint64_t start = 0;
    while (bytes_at(file, start, UTF8_BOM.size()) == UTF8_BOM)
        start += UTF8_BOM.size();
    std::uint64_t tail_at = std::max(start, size > TAIL_BYTES ? size - TAIL_BYTES : 0);
    std::string tail = bytes_at(file, tail_at, static_cast<std::size_t>(size - tail_at));
    if (tail.size() != size - tail_at)
        return false;
    std::uint64_t padding = end_padding(tail);
    BodyReader body{file, start, size - start - padding};
    Walk counted{body, budget, false, false, nullptr, &mending, start};
    if (!walk_records(counted))
        return false;
    bool put_back = counted.marks_without_cr > 0 && counted.marks_without_cr >= counted.marks_with_cr;
    Walk mended{body, budget, put_back, put_back, &write, &mending, start};
    if (!walk_records(mended))
        return false;
    std::erase_if(mending.left, [&](const auto& kind) { return !mending.repaired.contains(kind.first); });
    if (start > 0)
        note(mending.repaired, Code::BYTE_ORDER_MARK, 0,
             start == UTF8_BOM.size() ? "the byte-order mark EF BB BF" : "the byte-order marks EF BB BF");
    if (padding > 0) {
        std::string what = count_of(padding, "byte") + " of "
                           + padding_name(static_cast<unsigned char>(tail.back())) + " padding";
        Changes& kind = mending.repaired[Code::END_PADDING];
        kind.first.push_back({size - padding, what});
        kind.count = 1;
    }
    return true;
}

std::string reencoding_of(SystemFile file)
{
    std::string form = utf16_form(bytes_at(file, 0, UTF16_SIGNATURE_BYTES));
    if (!form.empty())
        return form;
    std::uint64_t start = 0;
    while (bytes_at(file, start, UTF8_BOM.size()) == UTF8_BOM)
        start += UTF8_BOM.size();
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
