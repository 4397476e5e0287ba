// Splitting a budget file into records, fields and items, and feeding every
// counted item to the aggregation tree.
#include "budget_scanner.h"

#include <cstdint>
#include <new>
#include <string>

#include "amount.h"
#include "data_file.h"
#include "exit_status.h"

// Items repeat every four fields from field 12: amount, class, a field that
// is not read, label.
static constexpr std::int64_t FIRST_ITEM_FIELD = 12;
static constexpr std::int64_t ITEM_FIELDS = 4;
static constexpr std::int64_t TITLE_FIELD = 1;

// What the bytes of the field being read are for.
enum class FieldRole { IGNORED, TITLE, AMOUNT, CLASS, LABEL };

struct Scan {
    AggregationTree& tree;
    bool excluded;
    std::int64_t n = 0;  // field terminators read in the current record
    FieldRole role = FieldRole::IGNORED;
    RunningHash label_hash{}, class_hash{}, title_hash{};
    std::string amount_text{}, label{}, class_text{}, title{};
};

// (n - 12) mod 4 with the quotient truncated toward zero: negative for some
// n below 12, and zero exactly where a record may end (0, 4, 8, 12, 16 ...).
static std::int64_t remainder_of(std::int64_t n)
{
    return (n - FIRST_ITEM_FIELD) % ITEM_FIELDS;
}

static FieldRole role_of(std::int64_t n)
{
    if (n == TITLE_FIELD)
        return FieldRole::TITLE;
    if (n < FIRST_ITEM_FIELD)
        return FieldRole::IGNORED;
    switch (remainder_of(n)) {
    case 0: return FieldRole::AMOUNT;
    case 1: return FieldRole::CLASS;
    case 3: return FieldRole::LABEL;
    default: return FieldRole::IGNORED;
    }
}

static bool is_structural(unsigned char byte)
{
    constexpr std::uint32_t structural = (1u << FIELD_TERMINATOR) | (1u << RECORD_END)
        | (1u << MARK_ACTIVE) | (1u << MARK_EXCLUDED);
    return byte < 32 && ((structural >> byte) & 1);
}

static void add_text(std::string& text, RunningHash& hash,
                     const unsigned char* begin, const unsigned char* end)
{
    for (const unsigned char* p = begin; p != end; ++p)
        add_to_hash(hash, *p);
    text.append(reinterpret_cast<const char*>(begin), end - begin);
}

// Commas are thousands separators and are left out of the amount text.
static void add_amount_text(std::string& text, const unsigned char* begin,
                            const unsigned char* end)
{
    for (const unsigned char* p = begin; p != end; ++p)
        if (*p != ',')
            text += static_cast<char>(*p);
}

// A run of field content: bytes that are neither terminators nor line breaks.
static void take_content(Scan& scan, const unsigned char* begin, const unsigned char* end)
{
    switch (scan.role) {
    case FieldRole::TITLE: add_text(scan.title, scan.title_hash, begin, end); break;
    case FieldRole::CLASS: add_text(scan.class_text, scan.class_hash, begin, end); break;
    case FieldRole::LABEL: add_text(scan.label, scan.label_hash, begin, end); break;
    case FieldRole::AMOUNT: add_amount_text(scan.amount_text, begin, end); break;
    case FieldRole::IGNORED: break;
    }
}

static void clear_item(Scan& scan)
{
    scan.amount_text.clear();
    scan.label.clear();
    scan.class_text.clear();
    scan.label_hash = RunningHash{};
    scan.class_hash = RunningHash{};
}

static void start_record(Scan& scan)
{
    clear_item(scan);
    scan.title.clear();
    scan.title_hash = RunningHash{};
    scan.n = 0;
    scan.role = role_of(0);
}

// The item's label has just ended. Excluded records and labels that begin
// with "Not" count for nothing; the title stays for the record's next item.
static void commit_item(Scan& scan)
{
    if (!scan.excluded && !scan.label.starts_with("Not")) {
        EntryKey key{scan.label_hash.hash, scan.class_hash.hash, scan.title_hash.hash,
                     scan.label, scan.class_text, scan.title};
        insert_entry(scan.tree, key, convert_amount(scan.amount_text));
    }
    clear_item(scan);
}

static void end_field(Scan& scan)
{
    ++scan.n;
    if (scan.n > FIRST_ITEM_FIELD && remainder_of(scan.n) == 0)
        commit_item(scan);
    scan.role = role_of(scan.n);
}

// CR, LF or 0x01. Inside field 9 they are content (0x01 still excludes the
// rest of the record); elsewhere they may only stand where a record can end.
static void end_line(Scan& scan, unsigned char byte)
{
    if (byte == MARK_EXCLUDED)
        scan.excluded = true;
    if (scan.n == MULTILINE_FIELD)
        return;
    if (remainder_of(scan.n) != 0)
        fail(EXIT_BAD_LINE);
    if (byte == RECORD_END)
        scan.excluded = false;
    else
        start_record(scan);
}

static void scan_block(Scan& scan, const unsigned char* p, const unsigned char* end)
{
    while (p != end) {
        const unsigned char* content = p;
        while (p != end && !is_structural(*p))
            ++p;
        if (p != content)
            take_content(scan, content, p);
        if (p == end)
            return;
        unsigned char byte = *p++;
        if (byte == FIELD_TERMINATOR)
            end_field(scan);
        else
            end_line(scan, byte);
    }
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
        for (auto block = read_block(file); !block.empty(); block = read_block(file))
            scan_block(scan, block.data(), block.data() + block.size());
    } catch (const std::bad_alloc&) {
        fail(EXIT_NO_MEMORY_ENTRY);
    }
}
