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
#include <vector>

#include "amount.h"
#include "budget_watch.h"
#include "data_file.h"
#include "entry_lookup.h"
#include "exit_status.h"
#include "structural_mask.h"
#include "waiting_keys.h"


// A text of the current record: the bytes kept from earlier blocks, then a
// view of the block being scanned. Most texts lie inside one block and are
// never copied. When a block is replaced, what a text has in it is kept if
// the text can still count, and otherwise only counted: a text that cannot
// count costs no memory however long it is. The bytes counted and not kept
// are the first ones of the text (a CR that ends the exclusion of a record
// lets its title and the amount being read count again), and are read
// again from the file once an item needs them.
struct FieldText {
    std::string kept;
    const unsigned char* start = nullptr;  // in the current block, or none
    const unsigned char* stop = nullptr;   // its end, once the field has ended
    bool open = false;                     // the field has not ended yet
    std::uint64_t offset = 0;  // where a title, or a text with bytes not kept, begins in the file
    std::uint64_t not_kept = 0;  // bytes from offset on that are left to the file
};

// A text is opened only after it was cleared: at the start of its record,
// or for an item's texts when the item before was committed.
static void open_text(FieldText& text, const unsigned char* start)
{
    text.start = start;
    text.open = true;
}

static void close_text(FieldText& text, const unsigned char* stop)
{
    text.open = false;
    text.stop = stop;
}

static void clear_text(FieldText& text)
{
    text.kept.clear();
    text.start = text.stop = nullptr;
    text.open = false;
    text.not_kept = 0;
}

// Whether the text is a view of the block being scanned (or empty).
static bool in_block(const FieldText& text)
{
    return text.kept.empty() && text.not_kept == 0;
}

// What the text has in a block that is about to be replaced: kept, or left
// to the file with everything kept before it. A title notes its offset when
// it begins, since it may have ended in an earlier block.
static void leave_block(FieldText& text, const unsigned char* block_end, bool keep, const InputFile& file)
{
    std::size_t here = text.start ? (text.open ? block_end : text.stop) - text.start : 0;
    if (keep) {
        text.kept.append(reinterpret_cast<const char*>(text.start), here);
    } else if (here + text.kept.size() != 0) {
        if (text.not_kept == 0 && text.start)
            text.offset = offset_of(file, text.start) - text.kept.size();
        text.not_kept += text.kept.size() + here;
        std::string().swap(text.kept);
    }
    // An ended text that is empty stands where it can be read in words, as
    // the texts of a block can be.
    static_assert(BLOCK_SLACK >= WORD_TEXT_BYTES, "a block's texts are padded");
    static constexpr unsigned char nothing[WORD_TEXT_BYTES] = {};
    text.start = text.stop = !text.open && in_block(text) ? nothing : nullptr;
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

// Reads again the first bytes of an ended text that were left to the file,
// into room for the whole text, so that it is not copied again to grow.
[[gnu::noinline]] static void read_back(FieldText& text, InputFile& file)
{
    std::string whole;
    whole.reserve(text.not_kept + text.kept.size() + (text.stop - text.start));
    read_again(file, text.offset, text.not_kept, whole);
    whole.append(text.kept);
    text.kept.swap(whole);
    text.not_kept = 0;
}

// The part of an ended text in the block being scanned: all of it, where
// nothing of it was kept or left to the file (in_block).
static std::string_view block_view(const FieldText& text)
{
    return std::string_view(reinterpret_cast<const char*>(text.start), text.stop - text.start);
}

// The whole text of an ended field.
[[gnu::always_inline]] inline static std::string_view text_of(FieldText& text, InputFile& file)
{
    if (text.not_kept != 0) [[unlikely]]
        read_back(text, file);
    std::string_view view = block_view(text);
    if (text.kept.empty())
        return view;
    text.kept.append(view);
    text.start = text.stop = nullptr;
    return text.kept;
}

// Whether a label already shows that it begins with "Not", and so cannot count.
static bool begins_with_not(const FieldText& text, const unsigned char* block_end)
{
    std::string prefix = text.kept.substr(0, NOT_PREFIX.size());
    if (text.start != nullptr && prefix.size() < NOT_PREFIX.size()) {
        const unsigned char* end = text.open ? block_end : text.stop;
        std::size_t more = std::min<std::size_t>(NOT_PREFIX.size() - prefix.size(), end - text.start);
        prefix.append(reinterpret_cast<const char*>(text.start), more);
    }
    return prefix == NOT_PREFIX;
}

// A counted item whose texts all lie in the block being scanned may wait
// for the table (waiting_keys.h). Waiting items are looked up before
// anything can reuse their texts or end the scan: at the block's end,
// before a line break that fails the scan and before any other item is
// looked up.
struct Scan {
    AggregationTree* tree;
    InputFile& file;
    bool excluded;
    // Field terminators read in the current record. While a block is
    // scanned, scan_block holds the count in a register and puts it here
    // before a line break is taken and at the block's end; what runs in
    // between is handed it.
    std::int64_t n = 0;
    RecordTitle stored_title{};
    FieldText title{}, amount{}, class_text{}, label{};
    StructuralMask mask_of = fastest_structural_mask();
    std::vector<CountedItem>* counted = nullptr;
    std::size_t in_tree_already = 0;  // items to come that count but are in the tree already
    std::uint64_t amount_offset = 0;  // where the item's amount begins; only watched
    WaitingKeys waiting{};
};

static constexpr std::array<bool, 256> structural_bytes = [] {
    std::array<bool, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        table[byte] = is_structural(static_cast<unsigned char>(byte));
    return table;
}();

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
    scan.stored_title = RecordTitle{};
    scan.n = 0;
}

static void note_counted(Scan& scan, std::uint32_t entry, float amount)
{
    if (scan.counted)
        scan.counted->push_back(CountedItem{entry, amount});
}

[[gnu::noinline]] static void take_every_pending(Scan& scan)
{
    take_waiting(*scan.tree, scan.waiting,
                 [&scan](std::uint32_t, std::uint32_t entry, float amount) { note_counted(scan, entry, amount); });
}

static void take_pending(Scan& scan)
{
    if (scan.waiting.count != 0)
        take_every_pending(scan);
}

static void put_pending(Scan& scan, const EntryKey& key, std::uint32_t shape, float amount)
{
    add_waiting(*scan.tree, scan.waiting, key, shape, scan.stored_title, amount, 0,
                [&scan](std::uint32_t, std::uint32_t entry, float counted) { note_counted(scan, entry, counted); });
}

// The item's label has just ended. Excluded records and labels that begin
// with "Not" count for nothing; the title stays for the record's next item.
// Kept out of line so that the far more frequent plain field ends stay cheap.
// A label whose bytes were left to the file is one that began with "Not".
// A watcher is told what became of the item, and so sees it looked up at once.
[[gnu::noinline]] static void commit_item(Scan& scan, const unsigned char* at, std::int64_t n)
{
    Outcome outcome = scan.excluded ? Outcome::EXCLUDED : Outcome::NOT_LABEL;
    std::string_view label, class_text, title, amount_text;
    float amount = 0.0f;
    bool new_entry = false;
    if (!scan.excluded && scan.label.not_kept == 0) {
        // Texts not in the block are put together, or read again, first.
        bool in_block_texts = !WATCHED && in_block(scan.label)
            && in_block(scan.class_text) && in_block(scan.title) && in_block(scan.amount);
        if (!in_block_texts)
            take_pending(scan);
        auto whole = [&](FieldText& text) { return in_block_texts ? block_view(text) : text_of(text, scan.file); };
        label = whole(scan.label);
        if (!label.starts_with(NOT_PREFIX)) {
            class_text = whole(scan.class_text);
            title = whole(scan.title);
            // The key is made before the amount is read: it is read again
            // in wider loads than it was stored with, which stall while
            // the stores are still in flight.
            EntryKey key{UNKNOWN_HASH, UNKNOWN_HASH, UNKNOWN_HASH, label, class_text, title};
            amount_text = whole(scan.amount);
            amount = read_amount_field(amount_text);
            if (scan.in_tree_already > 0) {
                --scan.in_tree_already;
            } else if (std::uint32_t shape = in_block_texts ? shape_of(key) : STORED_SHAPE;
                       may_wait(shape)) {
                put_pending(scan, key, shape, amount);
            } else {
                take_pending(scan);
                std::uint32_t entries = scan.tree->entries.count;
                std::uint32_t entry = insert_entry(*scan.tree, key, amount, &scan.stored_title);
                new_entry = scan.tree->entries.count != entries;
                note_counted(scan, entry, amount);
            }
            outcome = Outcome::COUNTED;
        }
    }
    if constexpr (WATCHED)
        watch_budget_item(WatchedItem{outcome, scan.amount_offset, offset_of(scan.file, at), n - ITEM_FIELDS,
                                      amount_text, class_text, label, title, amount, new_entry});
    clear_item(scan);
}

// The terminator at `at` ends field n - 1 and begins field n.
[[gnu::always_inline]] inline static void end_field(Scan& scan, const unsigned char* at, std::int64_t n)
{
    const unsigned char* next = at + 1;
    if constexpr (WATCHED)
        watch_budget_field_end(offset_of(scan.file, at));
    if (n < FIRST_ITEM_FIELD) {
        if (n == TITLE_FIELD) {
            open_text(scan.title, next);
            scan.title.offset = offset_of(scan.file, next);
        } else if (n == TITLE_FIELD + 1) {
            close_text(scan.title, at);
        }
    } else {
        // A terminator ends the field before it and opens the next. From
        // field 12 on, the remainder is that of a number not below zero.
        switch (static_cast<std::uint64_t>(n - FIRST_ITEM_FIELD) % ITEM_FIELDS) {
        case ITEM_AMOUNT:
            if (n > FIRST_ITEM_FIELD) {
                close_text(scan.label, at);
                commit_item(scan, at, n);
            }
            open_text(scan.amount, next);
            if constexpr (WATCHED)
                scan.amount_offset = offset_of(scan.file, next);
            break;
        case ITEM_CLASS:
            close_text(scan.amount, at);
            open_text(scan.class_text, next);
            break;
        case ITEM_UNREAD: close_text(scan.class_text, at); break;
        case ITEM_LABEL: open_text(scan.label, next); break;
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
    if (!record_may_end_after(scan.n)) {
        take_pending(scan);
        if constexpr (WATCHED)
            watch_bad_line(offset_of(scan.file, at), scan.n, *at);
        fail(EXIT_BAD_LINE);
    }
    if (*at != RECORD_END) {
        start_record(scan);
        if constexpr (WATCHED)
            watch_budget_record(offset_of(scan.file, at), scan.excluded);
        return;
    }
    // A CR ends the exclusion of a record without starting a new one: its
    // title and the amount being read count again, should an item follow.
    scan.excluded = false;
    if (scan.amount.open)
        cut_text(scan.amount, at);
}

// `n` is the block's own count of the record's fields (Scan::n).
[[gnu::always_inline]] inline static void take_structural(Scan& scan, const unsigned char* at, std::int64_t& n)
{
    if (*at == FIELD_TERMINATOR) {
        end_field(scan, at, ++n);
    } else {
        scan.n = n;
        end_line(scan, at);
        n = scan.n;
    }
}

// Structural bytes are found 64 bytes at a time as a bit mask, the rest one
// by one.
static void scan_block(Scan& scan, const unsigned char* p, const unsigned char* end)
{
    std::int64_t n = scan.n;
    for (; end - p >= static_cast<std::ptrdiff_t>(MASK_WIDTH); p += MASK_WIDTH)
        for (std::uint64_t mask = scan.mask_of(p); mask != 0; mask &= mask - 1)
            take_structural(scan, p + std::countr_zero(mask), n);
    for (; p != end; ++p)
        if (structural_bytes[*p])
            take_structural(scan, p, n);
    scan.n = n;
}

bool check_header(InputFile& file)
{
    if constexpr (WATCHED)
        watch_budget_file(file);
    if (read_byte(file) != RECORD_END)
        fail(EXIT_BAD_HEADER);
    int mark = read_byte(file);
    if (!is_mark(mark))
        fail(EXIT_BAD_HEADER);
    if constexpr (WATCHED)
        watch_budget_record(1, mark == MARK_EXCLUDED);
    return mark == MARK_EXCLUDED;
}

// Before a block is replaced: texts that can still count are kept, the
// rest left to the file. The class and label of an excluded record's item
// cannot count, since no CR may stand in an item before its label has
// ended; its title and the amount being read count if a CR ends the
// exclusion, so they are left to the file only where it can be read again.
// A label with bytes left to the file began with "Not" and stays there.
static void keep_texts(Scan& scan, const unsigned char* block_end)
{
    bool restorable = scan.excluded && scan.file.rereadable;
    bool label_counts = !scan.excluded && scan.label.not_kept == 0 && !begins_with_not(scan.label, block_end);
    const std::pair<FieldText*, bool> texts[] = {{&scan.title, !restorable},
                                                 {&scan.amount, !restorable},
                                                 {&scan.class_text, !scan.excluded},
                                                 {&scan.label, label_counts}};
    for (auto [text, counts] : texts)
        leave_block(*text, block_end, counts, scan.file);
}

void ScanEnd::operator()(Scan* scan) const
{
    delete scan;
}

ScanPointer start_scan(InputFile& file, bool excluded, AggregationTree& tree,
                       std::vector<CountedItem>* counted)
{
    return ScanPointer(new Scan{.tree = &tree, .file = file, .excluded = excluded, .counted = counted});
}

void scan_blocks(Scan& scan)
{
    for (auto block = read_block(scan.file); !block.empty(); block = read_block(scan.file)) {
        const unsigned char* end = block.data() + block.size();
        for (FieldText* text : {&scan.title, &scan.amount, &scan.class_text, &scan.label})
            resume_text(*text, block.data());
        if constexpr (WATCHED)
            watch_budget_block(block.data(), block.size(), offset_of(scan.file, block.data()));
        scan_block(scan, block.data(), end);
        take_pending(scan);
        keep_texts(scan, end);
    }
}

bool at_record_start(const Scan& scan, bool excluded)
{
    return scan.n == 0 && scan.excluded == excluded;
}

void scan_budget_file(InputFile& file, bool excluded, AggregationTree& tree, std::size_t in_tree_already)
{
    try {
        Scan scan{.tree = &tree, .file = file, .excluded = excluded, .in_tree_already = in_tree_already};
        scan_blocks(scan);
        if constexpr (WATCHED)
            watch_budget_end(scan.n);
    } catch (const std::bad_alloc&) {
        fail(EXIT_NO_MEMORY_ENTRY);
    }
}
