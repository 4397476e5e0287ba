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
#include "exit_status.h"
#include "structural_mask.h"


// A text of the current record: the bytes kept from earlier blocks, then a
// view of the block being scanned. Most texts lie inside one block and are
// never copied; a text that a block boundary cuts is kept before the block
// is replaced, unless it can no longer count. Then it is dropped: nothing of
// it is kept. Should it count after all (a CR can end the exclusion of a
// record halfway), the bytes it had until then are read again from the
// file, once an item needs them.
struct FieldText {
    std::string kept;
    const unsigned char* start = nullptr;  // in the current block, or none
    const unsigned char* stop = nullptr;   // its end, once the field has ended
    bool open = false;                     // the field has not ended yet
    bool dropped = false;                  // no byte of it is kept from here on
    std::uint64_t offset = 0;   // where a dropped text, or a title, begins in the file
    std::uint64_t length = 0;   // how long a dropped text is, once it has ended
    std::uint64_t reread = 0;   // bytes at offset to read again before the kept ones
};

// A text is opened only after it was cleared: at the start of its record,
// or for an item's texts when the item before was committed.
static void open_text(FieldText& text, const unsigned char* start)
{
    text.start = start;
    text.open = true;
}

static void close_text(FieldText& text, const unsigned char* stop, const InputFile& file)
{
    text.open = false;
    if (text.dropped)
        text.length = offset_of(file, stop) - text.offset;
    else
        text.stop = stop;
}

static void clear_text(FieldText& text)
{
    text.kept.clear();
    text.start = text.stop = nullptr;
    text.open = false;
    text.dropped = false;
    text.reread = 0;
}

// Lets go of every byte of the text, knowing where it stands in the file:
// from its view in the block, or for a title wholly kept, from the offset
// noted when it began. An empty text that has ended has nothing to let go.
static void drop_text(FieldText& text, const InputFile& file)
{
    if (text.dropped || (!text.open && text.start == nullptr && text.kept.empty()))
        return;
    if (text.start)
        text.offset = offset_of(file, text.start) - text.kept.size();
    if (!text.open)
        text.length = text.kept.size() + (text.start ? text.stop - text.start : 0);
    std::string().swap(text.kept);
    text.start = text.stop = nullptr;
    text.dropped = true;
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
    if (text.open && !text.dropped)
        text.start = block_start;
}

// Leaves the byte at `at` out of an open text.
static void cut_text(FieldText& text, const unsigned char* at)
{
    text.kept.append(reinterpret_cast<const char*>(text.start), at - text.start);
    text.start = at + 1;
}

// A dropped text counts again from `end` in the file on (its end, when it
// has ended): what it had before is to be read again.
static void revive_text(FieldText& text, std::uint64_t end)
{
    text.reread = text.open ? end - text.offset : text.length;
    text.start = text.stop = nullptr;
    text.dropped = false;
}

// Reads again what a revived text had before it counted again.
static void reread_text(FieldText& text, InputFile& file)
{
    std::string before;
    read_again(file, text.offset, text.reread, before);
    text.kept.insert(0, before);
    text.reread = 0;
}

// The whole text of an ended field.
[[gnu::always_inline]] inline static std::string_view text_of(FieldText& text)
{
    std::string_view view(reinterpret_cast<const char*>(text.start), text.stop - text.start);
    if (text.kept.empty())
        return view;
    text.kept.append(view);
    text.start = text.stop = nullptr;
    return text.kept;
}

// Whether a label already shows that it begins with "Not", and so cannot count.
static bool begins_with_not(const FieldText& text, const unsigned char* block_end)
{
    std::string prefix = text.kept.substr(0, 3);
    if (text.start != nullptr && prefix.size() < 3) {
        const unsigned char* end = text.open ? block_end : text.stop;
        std::size_t more = std::min<std::size_t>(3 - prefix.size(), end - text.start);
        prefix.append(reinterpret_cast<const char*>(text.start), more);
    }
    return prefix == "Not";
}

struct Scan {
    AggregationTree* tree;
    InputFile& file;
    bool excluded;
    std::int64_t n = 0;  // field terminators read in the current record
    RecordTitle stored_title{};
    FieldText title{}, amount{}, class_text{}, label{};
    StructuralMask mask_of = fastest_structural_mask();
    std::vector<CountedItem>* counted = nullptr;
    std::size_t passed_over = 0;      // items to come that count but are in the tree already
    std::uint64_t amount_offset = 0;  // where the item's amount begins; only watched
};

static constexpr std::array<bool, 256> structural_bytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char byte : {FIELD_TERMINATOR, RECORD_END, MARK_ACTIVE, MARK_EXCLUDED})
        table[byte] = true;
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

// The item's label has just ended. Excluded records and labels that begin
// with "Not" count for nothing; the title stays for the record's next item.
// Kept out of line so that the far more frequent plain field ends stay cheap.
// A dropped label is one that began with "Not". A title or amount that was
// dropped while the record was excluded is read again here. A watcher is
// told what became of the item.
[[gnu::noinline]] static void commit_item(Scan& scan, const unsigned char* at)
{
    ItemOutcome outcome = scan.excluded ? ItemOutcome::EXCLUDED_RECORD : ItemOutcome::NOT_LABEL;
    std::string_view label, class_text, title, amount_text;
    float amount = 0.0f;
    bool new_entry = false;
    if (!scan.excluded && !scan.label.dropped) {
        label = text_of(scan.label);
        if (!label.starts_with("Not")) {
            if (scan.title.reread != 0)
                reread_text(scan.title, scan.file);
            if (scan.amount.reread != 0)
                reread_text(scan.amount, scan.file);
            class_text = text_of(scan.class_text);
            title = text_of(scan.title);
            // The key is made before the amount is read: insert_entry reads
            // it in wider loads than it was stored with, which stall while
            // the stores are still in flight.
            EntryKey key{UNKNOWN_HASH, UNKNOWN_HASH, UNKNOWN_HASH, label, class_text, title};
            amount_text = text_of(scan.amount);
            amount = read_amount_field(amount_text);
            if (scan.passed_over > 0) {
                --scan.passed_over;
            } else {
                std::uint32_t entries = scan.tree->entries.count;
                std::uint32_t entry = insert_entry(*scan.tree, key, amount, &scan.stored_title);
                new_entry = scan.tree->entries.count != entries;
                if (scan.counted)
                    scan.counted->push_back(CountedItem{entry, amount});
            }
            outcome = ItemOutcome::COUNTED;
        }
    }
    if constexpr (WATCHED)
        watch_budget_item(WatchedItem{outcome, scan.amount_offset, offset_of(scan.file, at), scan.n - ITEM_FIELDS,
                                      amount_text, class_text, label, title, amount, new_entry});
    clear_item(scan);
}

// The terminator at `at` ends field n - 1 and begins field n.
[[gnu::always_inline]] inline static void end_field(Scan& scan, const unsigned char* at)
{
    const unsigned char* next = at + 1;
    std::int64_t n = ++scan.n;
    if constexpr (WATCHED)
        watch_budget_field_end(offset_of(scan.file, at));
    if (n == TITLE_FIELD) {
        open_text(scan.title, next);
        scan.title.offset = offset_of(scan.file, next);
    } else if (n == TITLE_FIELD + 1) {
        close_text(scan.title, at, scan.file);
    } else if (n >= FIRST_ITEM_FIELD) {
        switch (remainder_of(n)) {
        case 0:
            if (n > FIRST_ITEM_FIELD) {
                close_text(scan.label, at, scan.file);
                commit_item(scan, at);
            }
            open_text(scan.amount, next);
            if constexpr (WATCHED)
                scan.amount_offset = offset_of(scan.file, next);
            break;
        case 1:
            close_text(scan.amount, at, scan.file);
            open_text(scan.class_text, next);
            break;
        case 2: close_text(scan.class_text, at, scan.file); break;
        case 3: open_text(scan.label, next); break;
        }
    }
}

// A CR ends the exclusion of a record without starting a new one, so the
// record's title and the amount being read count again, should an item
// follow. The amount goes on after the CR.
static void end_exclusion(Scan& scan, const unsigned char* at)
{
    scan.excluded = false;
    std::uint64_t here = offset_of(scan.file, at);
    if (scan.title.dropped)
        revive_text(scan.title, here);
    if (scan.amount.dropped) {
        revive_text(scan.amount, here);
        scan.amount.start = at;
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
    if (remainder_of(scan.n) != 0) {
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
    if (scan.excluded)
        end_exclusion(scan, at);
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
    for (; end - p >= static_cast<std::ptrdiff_t>(MASK_WIDTH); p += MASK_WIDTH)
        for (std::uint64_t mask = scan.mask_of(p); mask != 0; mask &= mask - 1)
            take_structural(scan, p + std::countr_zero(mask));
    for (; p != end; ++p)
        if (structural_bytes[*p])
            take_structural(scan, p);
}

bool check_header(InputFile& file)
{
    if constexpr (WATCHED)
        watch_budget_file(file);
    if (read_byte(file) != RECORD_END)
        fail(EXIT_BAD_HEADER);
    int mark = read_byte(file);
    if (mark != MARK_ACTIVE && mark != MARK_EXCLUDED)
        fail(EXIT_BAD_HEADER);
    if constexpr (WATCHED)
        watch_budget_record(1, mark == MARK_EXCLUDED);
    return mark == MARK_EXCLUDED;
}

// Before a block is replaced: texts that can still count are kept, the
// rest dropped. The class and label of an excluded record's item cannot
// count, since no CR may stand in an item before its label has ended; its
// title and the amount being read count if a CR ends the exclusion, so
// they are dropped only where they can be read again.
static void keep_texts(Scan& scan, const unsigned char* block_end)
{
    bool restorable = scan.excluded && scan.file.rereadable;
    bool label_counts = !scan.excluded && !begins_with_not(scan.label, block_end);
    const std::pair<FieldText*, bool> texts[] = {{&scan.title, !restorable},
                                                 {&scan.amount, !restorable},
                                                 {&scan.class_text, !scan.excluded},
                                                 {&scan.label, label_counts}};
    for (auto [text, counts] : texts) {
        if (counts)
            keep_text(*text, block_end);
        else
            drop_text(*text, scan.file);
    }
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
        keep_texts(scan, end);
    }
}

bool at_record_start(const Scan& scan, bool excluded)
{
    return scan.n == 0 && scan.excluded == excluded;
}

void scan_budget_file(InputFile& file, bool excluded, AggregationTree& tree, std::size_t counted_before)
{
    try {
        Scan scan{.tree = &tree, .file = file, .excluded = excluded, .passed_over = counted_before};
        scan_blocks(scan);
        if constexpr (WATCHED)
            watch_budget_end(scan.n, scan.n > FIRST_ITEM_FIELD && remainder_of(scan.n) != 0);
    } catch (const std::bad_alloc&) {
        fail(EXIT_NO_MEMORY_ENTRY);
    }
}
