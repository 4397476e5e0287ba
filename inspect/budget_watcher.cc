// What ark_inspect makes of the budget steps' decisions while they run:
// counts, and findings for what a user would want to know.
#include <algorithm>
#include <string>

#include "amount.h"
#include "budget_watch.h"
#include "data_file.h"
#include "inspection.h"
#include "item_values.h"
#include "progress.h"
#include "text_escape.h"
#include "watched_run.h"

void watch_budget_file(const InputFile& input)
{
    begin_file(watch_targets().inspection, input);
}

// For `records`: each block is kept while it is scanned, and the bytes of
// the field being read taken from it as far as it goes, or up to where the
// field ends. A CR is held back until a byte follows it in its record.
static void take_field_bytes(RecordShow& showing, std::uint64_t end)
{
    std::uint64_t block_end = showing.block_offset + showing.block.size();
    std::uint64_t from = std::max(showing.field_start, showing.block_offset);
    std::uint64_t to = std::min(end, block_end);
    if (from >= to)
        return;
    std::string_view bytes = std::string_view(showing.block).substr(from - showing.block_offset, to - from);
    if (showing.cr_held)
        add_field_bytes(showing, "\r");
    showing.cr_held = bytes.back() == static_cast<char>(RECORD_END);
    add_field_bytes(showing, showing.cr_held ? bytes.substr(0, bytes.size() - 1) : bytes);
    showing.field_start = to;
}

void watch_budget_block(const unsigned char* bytes, std::size_t size, std::uint64_t offset)
{
    current_file(watch_targets().inspection).last_byte = bytes[size - 1];
    RecordShow* showing = watch_targets().showing;
    if (!showing)
        return;
    take_field_bytes(*showing, offset);
    showing->block.assign(reinterpret_cast<const char*>(bytes), size);
    showing->block_offset = offset;
}

void watch_budget_field_end(std::uint64_t offset)
{
    RecordShow* showing = watch_targets().showing;
    if (!showing)
        return;
    take_field_bytes(*showing, offset);
    if (showing->cr_held)
        add_field_bytes(*showing, "\r");
    showing->cr_held = false;
    end_shown_field(*showing);
    showing->field_start = offset + 1;
}

// What follows the record's last terminator, but for the CR that ends it,
// is a field that has not ended.
static void show_budget_record(RecordShow& showing, std::uint64_t end)
{
    take_field_bytes(showing, end);
    end_shown_record(showing, Outcome::COUNTED);
}

// A record is counted once it has ended, but for one that the end of the
// file follows right after its mark: the CR and mark that end a file's last
// line begin no record.
static void end_budget_record(InspectedFile& file, std::uint64_t end, bool file_ends)
{
    const WatchTargets& watched = watch_targets();
    Inspection& inspection = watched.inspection;
    if (!file.record_open)
        return;
    file.record_open = false;
    if (file_ends && end <= file.record_offset + 1) {
        --file.records_begun;
        return;
    }
    if (file.record_excluded) {
        ++file.excluded_records;
        add_finding(inspection.findings,
                    {Severity::NOTE, Code::EXCLUDED_RECORD, inspection.current, file.record_offset,
                     "record " + std::to_string(file.records_begun) + " is excluded by its mark 0x01",
                     {"none of its items count"}});
    }
    if (watched.showing)
        show_budget_record(*watched.showing, end);
}

void watch_budget_record(std::uint64_t mark_offset, bool excluded)
{
    RecordShow* showing = watch_targets().showing;
    InspectedFile& file = current_file(watch_targets().inspection);
    end_budget_record(file, mark_offset, false);
    ++file.records_begun;
    file.record_offset = mark_offset;
    file.record_open = true;
    file.record_excluded = excluded;
    if (showing) {
        begin_shown_record(*showing, true, file.records_begun, mark_offset, excluded ? MARK_EXCLUDED : MARK_ACTIVE);
        showing->field_start = mark_offset + 1;
    }
}

static std::string record_words(const InspectedFile& file)
{
    return "record " + std::to_string(file.records_begun);
}

// "Not" alone, or followed by a blank, reads as a deliberate negation;
// "Notary" or "Note" count for nothing all the same, which is seldom meant.
static void check_not_label(Inspection& inspection, const InspectedFile& file, const WatchedItem& item)
{
    std::string_view label = item.label;
    std::size_t after = NOT_PREFIX.size();
    if (label.size() <= after || label[after] == ' ' || label[after] == '\t')
        return;
    add_finding(inspection.findings,
                {Severity::NOTE, Code::NOT_LABEL, inspection.current, item.label_end - label.size(),
                 "the label " + quoted_text(label) + " begins with \"Not\": its item is not counted",
                 {"in " + record_words(file)
                  + "; the rule leaves out every label that begins with these three letters, not only \"Not\" "
                    "followed by a blank"}});
}

// Commas are meant to group thousands: at most three digits before the
// first, exactly three after each, and none after the point.
static bool commas_group_thousands(std::string_view text)
{
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return true;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    std::size_t group = 0;
    bool after_comma = false, any_comma = false;
    for (; i < text.size() && (text[i] == ',' || (text[i] >= '0' && text[i] <= '9')); ++i) {
        if (text[i] != ',') {
            ++group;
            continue;
        }
        if (group == 0 || group > 3 || (after_comma && group != 3))
            return false;
        after_comma = any_comma = true;
        group = 0;
    }
    if (any_comma && group != 3)
        return false;
    return text.find(',', i) == std::string_view::npos;
}

static void check_amount(Inspection& inspection, const InspectedFile& file, const WatchedItem& item)
{
    std::string plain = without_commas(item.amount_text);
    std::size_t read = amount_length(plain);
    std::string_view rest = std::string_view(plain).substr(read);
    bool whole = rest.find_first_not_of(" \t") == std::string_view::npos;
    bool grouped = commas_group_thousands(item.amount_text);
    if (whole && grouped)
        return;
    Finding finding{Severity::WARNING, Code::AMOUNT_TEXT, inspection.current, item.amount_offset,
                    "the amount " + quoted_text(item.amount_text) + " reads as " + added_amount(item.amount),
                    {"in " + record_words(file)}};
    if (!grouped)
        finding.notes.push_back("a comma is left out wherever it stands: it is neither a decimal point nor checked "
                                "as a thousands separator");
    if (!whole)
        finding.notes.push_back(read == 0 ? "it does not begin with a number"
                                          : "only " + quoted_text(std::string_view(plain).substr(0, read))
                                                + " is read as a number");
    add_finding(inspection.findings, std::move(finding));
}

void watch_budget_item(const WatchedItem& item)
{
    const WatchTargets& watched = watch_targets();
    Inspection& inspection = watched.inspection;
    InspectedFile& file = current_file(inspection);
    note_progress(file, item.label_end);
    if (watched.showing)
        end_shown_item(*watched.showing, ShownItem{static_cast<std::size_t>(item.amount_field), item.outcome});
    if (item.outcome == Outcome::EXCLUDED) {
        ++file.items_excluded;
        return;
    }
    if (item.outcome == Outcome::NOT_LABEL) {
        ++file.items_not;
        check_not_label(inspection, file, item);
        return;
    }
    ++file.items_counted;
    for (std::string_view text : {item.label, item.class_text, item.title})
        tally_text_bytes(file, text);
    check_amount(inspection, file, item);
    if (item.new_entry) {
        inspection.report.first_items.push_back(FirstItem{item.amount_offset, file.records_begun,
                                                   static_cast<std::uint32_t>(item.amount_field),
                                                   static_cast<std::uint8_t>(inspection.current)});
    }
}

static std::string byte_name(unsigned char byte)
{
    switch (byte) {
    case RECORD_END: return "CR";
    case MARK_ACTIVE: return "LF";
    default: return "0x01";
    }
}

void watch_bad_line(std::uint64_t offset, std::int64_t fields, unsigned char byte)
{
    Inspection& inspection = watch_targets().inspection;
    InspectedFile& file = current_file(inspection);
    add_finding(inspection.findings,
                {Severity::ERROR, Code::LINE_BREAK_IN_FIELD, inspection.current, offset,
                 byte_name(byte) + " in field " + std::to_string(fields) + " of " + record_words(file)
                     + ", where no line break may stand",
                 {record_words(file) + " has its mark at byte offset " + std::to_string(file.record_offset) + "; the "
                      + byte_name(byte) + " at byte offset " + std::to_string(offset) + " comes after "
                      + count_of(static_cast<std::uint64_t>(fields), "field terminator"),
                  "a line break may stand only where a record ends, after 0, 4, 8, 12, 16 ... terminators, and "
                  "inside field 9"},
                 {"a field terminator (0x1E) may be missing or doubled before it; ark_inspect records --as budget "
                  + shell_word(file.path) + " shows the record's fields"}});
}

// The name of the field of an item that a field number falls in.
static const char* item_field_name(std::int64_t field)
{
    static const char* const names[] = {"amount", "class", "third field", "label"};
    return names[remainder_of(field)];
}

// A budget file may end where its last record may end: right after a field
// terminator, a CR or a mark, with 0, 4, 8, 12, 16 ... terminators read of
// the record. Anywhere else, the end cut the record or its item short.
void watch_budget_end(std::int64_t fields)
{
    const WatchTargets& watched = watch_targets();
    Inspection& inspection = watched.inspection;
    InspectedFile& file = current_file(inspection);
    // No byte after the header's mark: the file ends after a mark.
    bool may_end = (file.last_byte < 0 || is_structural(static_cast<unsigned char>(file.last_byte)))
                   && record_may_end_after(fields);
    bool in_item = !may_end && fields >= FIRST_ITEM_FIELD;
    // The item the end of the file cuts short is shown with its texts so far.
    if (in_item && watched.showing)
        end_shown_item(*watched.showing, ShownItem{static_cast<std::size_t>(fields - remainder_of(fields)), Outcome::CUT_OFF});
    std::uint64_t record_bytes = file.size - file.record_offset;
    std::string record = record_words(file);
    end_budget_record(file, file.input->position + file.input->end, true);
    if (may_end)
        return;
    std::string lost = in_item ? ": the item is not counted" : ": the items it may have had are lost";
    add_finding(inspection.findings,
                {Severity::WARNING, Code::CUT_OFF, inspection.current, file.size,
                 std::string("the file ends inside ") + (in_item ? "an item of " : "") + record + lost,
                 {"it ends in field " + std::to_string(fields) + ", "
                      + (in_item ? std::string("the item's ") + item_field_name(fields) + ", "
                                 : std::string(fields < FIRST_ITEM_FIELD ? "before the record's items, " : ""))
                      + count_of(record_bytes, "byte") + " after the record's mark",
                  "a budget file ends after a record's last field terminator, its CR, or a CR and a mark"},
                 {"if the copy was cut short, copy the file again"}});
}

void watch_report_line(std::uint32_t entry, const EntryKey& key)
{
    const WatchTargets& watched = watch_targets();
    ++watched.inspection.report.lines;
    watched.inspection.report.entry = entry;
    if (watched.report_texts)
        watched.report_texts->push_back(
            ReportTexts{std::string(key.label), std::string(key.class_text), std::string(key.title)});
}

// The width in characters of a text that is UTF-8 with a character of two
// bytes or more; 0 for any other text.
static std::size_t utf8_width(std::string_view text)
{
    std::size_t characters = 0;
    bool wide = false;
    for (std::size_t at = 0; at < text.size(); ++characters) {
        std::size_t length = utf8_character_at(text, at);
        if (length == 0 && static_cast<unsigned char>(text[at]) >= 0x80)
            return 0;
        wide = wide || length > 0;
        at += std::max<std::size_t>(length, 1);
    }
    return wide ? characters : 0;
}

void watch_text_too_long(ReportColumn column, std::string_view text, std::size_t width)
{
    Inspection& inspection = watch_targets().inspection;
    const FirstItem& first = inspection.report.first_items[inspection.report.entry];
    static const char* const column_names[] = {"label", "class", "title"};
    const char* name = column_names[static_cast<int>(column)];
    long long field = column == ReportColumn::LABEL   ? first.amount_field + ITEM_LABEL
                      : column == ReportColumn::CLASS ? first.amount_field + ITEM_CLASS
                                                      : TITLE_FIELD;
    Finding finding{Severity::ERROR, Code::TEXT_TOO_WIDE, first.file, first.offset,
                    std::string("the ") + name + " is " + count_of(text.size(), "byte") + " wide, and its column "
                        + count_of(width, "byte"),
                    {"record " + std::to_string(first.record) + ", field " + std::to_string(field) + ": the " + name
                         + " " + quoted_text(text) + " of the item first read here, at byte offset "
                         + std::to_string(first.offset),
                     "the run stops at report line " + std::to_string(inspection.report.lines)
                         + ", after writing that line up to the end of this text"}};
    // A text converted to UTF-8 is wider in bytes than the letters it shows.
    std::size_t characters = utf8_width(text);
    if (characters > 0 && characters <= width) {
        finding.notes.push_back("the " + std::string(name) + " is UTF-8, " + count_of(characters, "character")
                                + " in " + count_of(text.size(), "byte")
                                + ": in the DOS code page it was written in, it fits");
        finding.help.push_back("convert the file back with iconv -f UTF-8 -t CP437 (or CP850): see the "
                               "re-encoded finding");
    } else {
        finding.help.push_back("shorten the " + std::string(name) + " to " + count_of(width, "byte"));
    }
    add_finding(inspection.findings, std::move(finding));
}
