// Splitting a budget file into records, fields and items, and feeding every
// counted item to the aggregation tree.
#include "budget_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "amount.h"
#include "data_file.h"
#include "exit_status.h"

// Items repeat every four fields from field 12: amount, class, a field that
// is not read, label.
static constexpr std::int64_t FIRST_ITEM_FIELD = 12;
static constexpr std::int64_t ITEM_FIELDS = 4;
static constexpr std::int64_t TITLE_FIELD = 1;

// A text of the current record: the bytes kept from earlier blocks, then a
// view of the block being scanned. Most texts lie inside one block and are
// never copied; a text that a block boundary cuts is kept before the block
// is replaced.
struct FieldText {
    std::string kept;
    const unsigned char* start = nullptr;  // in the current block, or none
    const unsigned char* stop = nullptr;   // its end, once the field has ended
    bool open = false;                     // the field has not ended yet
};

static void open_text(FieldText& text, const unsigned char* start)
{
    text.kept.clear();
    text.start = start;
    text.stop = nullptr;
    text.open = true;
}

static void close_text(FieldText& text, const unsigned char* stop)
{
    text.stop = stop;
    text.open = false;
}

static void clear_text(FieldText& text)
{
    text.kept.clear();
    text.start = text.stop = nullptr;
    text.open = false;
}

// Keeps what the text has in a block that is about to be replaced.
static void keep_text(FieldText& text, const unsigned char* block_end)
{
    if (text.start != nullptr)
        text.kept.append(reinterpret_cast<const char*>(text.start),
                         (text.open ? block_end : text.stop) - text.start);
    text.start = text.stop = nullptr;
}

// An open text goes on at the start of the next block.
static void resume_text(FieldText& text, const unsigned char* block_start)
{
    if (text.open)
        text.start = block_start;
}

// Leaves the byte at `at` out of an open text.
static void cut_text(FieldText& text, const unsigned char* at)
{
    text.kept.append(reinterpret_cast<const char*>(text.start), at - text.start);
    text.start = at + 1;
}

// The whole text of an ended field.
static std::string_view text_of(FieldText& text)
{
    std::string_view view(reinterpret_cast<const char*>(text.start), text.stop - text.start);
    if (text.kept.empty())
        return view;
    text.kept.append(view);
    text.start = text.stop = nullptr;
    return text.kept;
}

struct Scan {
    AggregationTree& tree;
    bool excluded;
    std::int64_t n = 0;  // field terminators read in the current record
    std::int16_t title_hash = 0;
    FieldText title{}, amount{}, class_text{}, label{};
    std::string amount_digits{};  // the amount text without its commas
};

// (n - 12) mod 4 with the quotient truncated toward zero: negative for some
// n below 12, and zero exactly where a record may end (0, 4, 8, 12, 16 ...).
static std::int64_t remainder_of(std::int64_t n)
{
    return (n - FIRST_ITEM_FIELD) % ITEM_FIELDS;
}

static constexpr std::array<bool, 256> structural_bytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char byte : {FIELD_TERMINATOR, RECORD_END, MARK_ACTIVE, MARK_EXCLUDED})
        table[byte] = true;
    return table;
}();

// Sixteen bytes compared lane by lane; the compiler turns this into the
// machine's vector instructions where it has them.
using Lanes = unsigned char __attribute__((vector_size(16)));

static constexpr std::size_t CHUNK = 64;

// Eight lanes that are each 0x00 or 0xFF as eight bits, the first lane lowest.
static std::uint64_t lane_bits(std::uint64_t lanes)
{
    return ((lanes & 0x8080808080808080) * 0x0002040810204081) >> 56;
}

// One bit for each of the 64 bytes at p, the first byte lowest: set where
// the byte is structural.
static std::uint64_t structural_mask(const unsigned char* p)
{
    std::uint64_t mask = 0;
    for (std::size_t offset = 0; offset < CHUNK; offset += sizeof(Lanes)) {
        Lanes bytes;
        std::memcpy(&bytes, p + offset, sizeof bytes);
        Lanes hits = (bytes == FIELD_TERMINATOR) | (bytes == RECORD_END)
            | (bytes == MARK_ACTIVE) | (bytes == MARK_EXCLUDED);
        std::uint64_t halves[2];
        std::memcpy(halves, &hits, sizeof halves);
        mask |= (lane_bits(halves[0]) | lane_bits(halves[1]) << 8) << offset;
    }
    return mask;
}

static void clear_item(Scan& scan)
{
    clear_text(scan.amount);
    clear_text(scan.class_text);
    clear_text(scan.label);
}

static void start_record(Scan& scan)
{
    clear_item(scan);
    clear_text(scan.title);
    scan.title_hash = 0;
    scan.n = 0;
}

// Commas are thousands separators and are left out of the amount.
static float amount_of(Scan& scan)
{
    std::string_view text = text_of(scan.amount);
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == ','; }))
        return convert_amount(text);
    scan.amount_digits.clear();
    for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos;
         text.remove_prefix(comma + 1))
        scan.amount_digits.append(text.substr(0, comma));
    scan.amount_digits.append(text);
    return convert_amount(scan.amount_digits);
}

// The item's label has just ended. Excluded records and labels that begin
// with "Not" count for nothing; the title stays for the record's next item.
// Kept out of line so that the far more frequent plain field ends stay cheap.
[[gnu::noinline]] static void commit_item(Scan& scan)
{
    std::string_view label = text_of(scan.label);
    if (!scan.excluded && !label.starts_with("Not")) {
        std::string_view class_text = text_of(scan.class_text);
        EntryKey key{running_sum_hash(label), running_sum_hash(class_text), scan.title_hash,
                     label, class_text, text_of(scan.title)};
        insert_entry(scan.tree, key, amount_of(scan));
    }
    clear_item(scan);
}

// The terminator at `at` ends field n - 1 and begins field n.
[[gnu::always_inline]] inline static void end_field(Scan& scan, const unsigned char* at)
{
    const unsigned char* next = at + 1;
    std::int64_t n = ++scan.n;
    if (n == TITLE_FIELD) {
        open_text(scan.title, next);
    } else if (n == TITLE_FIELD + 1) {
        close_text(scan.title, at);
        scan.title_hash = running_sum_hash(text_of(scan.title));
    } else if (n >= FIRST_ITEM_FIELD) {
        switch (remainder_of(n)) {
        case 0:
            if (n > FIRST_ITEM_FIELD) {
                close_text(scan.label, at);
                commit_item(scan);
            }
            open_text(scan.amount, next);
            break;
        case 1:
            close_text(scan.amount, at);
            open_text(scan.class_text, next);
            break;
        case 2: close_text(scan.class_text, at); break;
        case 3: open_text(scan.label, next); break;
        }
    }
}

// CR, LF or 0x01 at `at`. Inside field 9 they are content (0x01 still
// excludes the rest of the record); elsewhere they may only stand where a
// record can end. A CR there is no part of an amount that goes on after it.
// Out of line, like commit_item: line breaks are rare next to terminators.
[[gnu::noinline]] static void end_line(Scan& scan, const unsigned char* at)
{
    if (*at == MARK_EXCLUDED)
        scan.excluded = true;
    if (scan.n == MULTILINE_FIELD)
        return;
    if (remainder_of(scan.n) != 0)
        fail(EXIT_BAD_LINE);
    if (*at != RECORD_END) {
        start_record(scan);
        return;
    }
    scan.excluded = false;
    if (scan.amount.open)
        cut_text(scan.amount, at);
}

[[gnu::always_inline]] inline static void take_structural(Scan& scan, const unsigned char* at)
{
    if (*at == FIELD_TERMINATOR)
        end_field(scan, at);
    else
        end_line(scan, at);
}

// Structural bytes are found 64 bytes at a time as a bit mask, the rest one
// by one.
static void scan_block(Scan& scan, const unsigned char* p, const unsigned char* end)
{
    for (; end - p >= static_cast<std::ptrdiff_t>(CHUNK); p += CHUNK)
        for (std::uint64_t mask = structural_mask(p); mask != 0; mask &= mask - 1)
            take_structural(scan, p + std::countr_zero(mask));
    for (; p != end; ++p)
        if (structural_bytes[*p])
            take_structural(scan, p);
}

bool check_header(InputFile& file)
{
    if (read_byte(file) != RECORD_END)
        fail(EXIT_BAD_HEADER);
    int mark = read_byte(file);
    if (mark != MARK_ACTIVE && mark != MARK_EXCLUDED)
        fail(EXIT_BAD_HEADER);
    return mark == MARK_EXCLUDED;
}

void scan_budget_file(InputFile& file, bool excluded, AggregationTree& tree)
{
    try {
        Scan scan{.tree = tree, .excluded = excluded};
        for (auto block = read_block(file); !block.empty();) {
            const unsigned char* end = block.data() + block.size();
            scan_block(scan, block.data(), end);
            for (FieldText* text : {&scan.title, &scan.amount, &scan.class_text, &scan.label})
                keep_text(*text, end);
            block = read_block(file);
            for (FieldText* text : {&scan.title, &scan.amount, &scan.class_text, &scan.label})
                resume_text(*text, block.data());
        }
    } catch (const std::bad_alloc&) {
        fail(EXIT_NO_MEMORY_ENTRY);
    }
}
