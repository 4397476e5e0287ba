// A record of a data file as `records` shows it, put together as its bytes
// pass and told to its writer.
#include "shown_record.h"

std::size_t kept_fields(bool budget)
{
    return budget ? FIRST_ITEM_FIELD : PORTFOLIO_FIELDS;
}

// Where field n is kept: among the record's first fields, or in its
// place among its item's four; none for a portfolio field beyond them.
template <class Record>
static auto place_of(Record& record, std::size_t number) -> decltype(&record.kept[0])
{
    if (number < record.kept.size())
        return &record.kept[number];
    if (record.budget)
        return &record.item[static_cast<std::size_t>(remainder_of(static_cast<long long>(number)))];
    return nullptr;
}

// An item's place holds a later item's field once four more have ended.
const HeldText* field_text(const ShownRecord& record, std::size_t number)
{
    if (number >= record.fields || (number >= record.kept.size() && record.fields - number > ITEM_FIELDS))
        return nullptr;
    return place_of(record, number);
}

HeldText& open_field(RecordShow& show)
{
    HeldText* place = place_of(show.record, show.record.fields);
    return place ? *place : show.field;
}

void forget_field_bytes(RecordShow& show)
{
    clear_held(open_field(show));
    show.open_fresh = true;
}

void begin_shown_record(RecordShow& show, bool budget, std::uint64_t number, std::uint64_t offset, int mark)
{
    ShownRecord& record = show.record;
    record.budget = budget;
    record.number = number;
    record.offset = offset;
    record.mark = mark;
    record.outcome = budget ? Outcome::COUNTED : Outcome::LISTED;
    record.fields = 0;
    record.kept.resize(kept_fields(budget));
    show.open_fresh = true;
    show.waiting.clear();
    show.head_told = false;
    show.cr_held = false;
    show.sink.begun(record);
}

static void tell_head(RecordShow& show)
{
    if (!show.head_told)
        show.sink.head_ended(show.record);
    show.head_told = true;
}

// Items whose fields have all ended, in order.
static void tell_items(RecordShow& show, bool record_ended)
{
    while (!show.waiting.empty()
           && (record_ended || show.waiting.front().first_field + ITEM_FIELDS <= show.record.fields)) {
        show.sink.item_ended(show.record, show.waiting.front());
        show.waiting.pop_front();
    }
}

// A field is kept where a format writes it again: among the record's first
// fields, or of a budget record's items.
void end_shown_field(RecordShow& show)
{
    ShownRecord& record = show.record;
    HeldText& text = open_field(show);
    if (show.open_fresh)
        clear_held(text);
    std::size_t number = record.fields++;
    show.sink.field_ended(record, number, text);
    show.open_fresh = true;
    if (record.fields == record.kept.size())
        tell_head(show);
    tell_items(show, false);
}

void end_shown_item(RecordShow& show, const ShownItem& item)
{
    show.waiting.push_back(item);
    tell_items(show, false);
}

void end_shown_record(RecordShow& show, Outcome outcome)
{
    if (!show.open_fresh && held_size(open_field(show)) != 0)
        end_shown_field(show);
    show.record.outcome = outcome;
    tell_head(show);
    tell_items(show, true);
    show.sink.ended(show.record);
}
