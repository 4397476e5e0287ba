// What ark_inspect makes of the portfolio lister's decisions while it runs:
// counts, and findings for records that a listing silently leaves out.
#include <string>

#include "data_file.h"
#include "inspection.h"
#include "portfolio_lister.h"
#include "portfolio_watch.h"
#include "progress.h"
#include "text_escape.h"
#include "watched_run.h"

// Takes the lister's events while it reads a portfolio file and turns them into counts and
// findings on the current file of the shared inspection, and into shown records when a RecordShow
// is set. watch_portfolio_byte keeps the offset that the other callbacks use for places, so it has
// to run for a byte before the callback that tells what the byte meant. watch_portfolio_record
// both closes the open record and opens the next one. watch_portfolio_end marks the file as ended,
// which changes what a later watch_record_runs_on reports.
void watch_portfolio_file(const InputFile& input)
{
    begin_file(watch_targets().inspection, input);
}

void watch_portfolio_byte(std::uint64_t offset, unsigned char byte)
{
    const WatchTargets& watched = watch_targets();
    InspectedFile& file = current_file(watched.inspection);
    file.offset = offset;
    // Each comparison adds 1 or 0. The active mark is itself the line feed, so in a CR LF the CR
    // ends one record and the LF is the mark of the next.
    file.carriage_returns += byte == RECORD_END;
    file.line_feeds += byte == MARK_ACTIVE;
    // Turns true at the first byte of a record that is neither CR nor LF; watch_record_runs_on
    // uses it to pass over blank lines.
    file.record_bytes = file.record_bytes || (byte != MARK_ACTIVE && byte != RECORD_END);
    // last_bytes[1] is the byte just before this one and last_bytes[0] the one before that, so
    // these tests must come before the shift below. For CR CR LF at offsets 10, 11 and 12, the LF
    // gives 12 - 2 = 10, the first CR; later pairs are counted, but their place is not kept.
    if (byte == MARK_ACTIVE && file.last_bytes[1] != RECORD_END)
        ++file.lone_line_feeds;
    else if (byte == MARK_ACTIVE && file.last_bytes[0] == RECORD_END && file.doubled_crs++ == 0)
        file.first_doubled_cr = offset - 2;
    file.last_bytes[0] = file.last_bytes[1];
    file.last_bytes[1] = byte;
    // record_offset was set at the CR before this byte, so only a record's very first byte can
    // become its mark.
    if (watched.showing && offset == file.record_offset && is_mark(byte))
        watched.showing->record.mark = byte;
    note_progress(file, offset);
}

// For `records`: the fields of the record being read, as they end.
void watch_content_byte(unsigned char byte)
{
    const WatchTargets& watched = watch_targets();
    InspectedFile& file = current_file(watched.inspection);
    // Content that comes before any CR has opened a record belongs to none, and is noted for the
    // file as a whole.
    file.leading_bytes = file.leading_bytes || !file.record_open;
    if (watched.showing) {
        char text = static_cast<char>(byte);
        add_field_bytes(*watched.showing, std::string_view(&text, 1));
    }
}

// Bytes before the file's first record are no field's.
static void end_portfolio_field()
{
    const WatchTargets& watched = watch_targets();
    if (!watched.showing)
        return;
    if (current_file(watched.inspection).record_open)
        end_shown_field(*watched.showing);
    else
        forget_field_bytes(*watched.showing);
}

void watch_portfolio_field_end(std::size_t)
{
    end_portfolio_field();
}

static void show_portfolio_record(Outcome outcome)
{
    RecordShow* showing = watch_targets().showing;
    if (showing)
        end_shown_record(*showing, outcome);
}

static std::string record_words(const InspectedFile& file)
{
    // records_ended counts closed records, so the open one is the next number: after two have
    // ended, this is "record 3".
    return "record " + std::to_string(file.records_ended + 1);
}

// The first CR of a file ends no record: it begins the first one.
void watch_portfolio_record(Outcome ended_as)
{
    const WatchTargets& watched = watch_targets();
    Inspection& inspection = watched.inspection;
    InspectedFile& file = current_file(inspection);
    if (file.record_open) {
        if (ended_as == Outcome::LISTED) {
            ++file.listed;
            // Only a listed record's bytes are tallied; what an excluded or held record gathered
            // is cleared below without being counted.
            tally_text_bytes(file, file.column_bytes);
        } else if (ended_as == Outcome::HELD) {
            ++file.held;
        } else {
            ++file.excluded_records;
            add_finding(inspection.findings,
                        {Severity::NOTE, Code::EXCLUDED_RECORD, inspection.current, file.record_offset,
                         record_words(file) + " is excluded by a 0x01: it is not listed",
                         {"the 0x01 stands in its mark or in one of its fields"}});
        }
        // Raised after the finding above, because record_words would otherwise name the following
        // record.
        ++file.records_ended;
        show_portfolio_record(ended_as);
    }
    file.record_open = true;
    // These flags limit findings to one per record, so they start anew with each.
    file.runs_on = file.extra_fields = file.record_bytes = false;
    file.column_bytes.clear();
    // The offset is still that of the CR: with a CR at 99, the record begins at 100.
    file.record_offset = file.offset + 1;
    if (watched.showing)
        begin_shown_record(*watched.showing, false, file.records_ended + 1, file.record_offset, -1);
}

void watch_record_runs_on(std::size_t fields)
{
    Inspection& inspection = watch_targets().inspection;
    InspectedFile& file = current_file(inspection);
    // A line break right after the one that began the record changes
    // nothing: the CR LF that ends the file's last line, or the second CR of
    // CR CR LF.
    if (fields == 0 && !file.record_bytes)
        return;
    // Tested before runs_on, so a record that already ran on over a line is still reported when
    // the file ends inside it.
    if (file.ended) {
        show_portfolio_record(Outcome::CUT_OFF);
        add_finding(inspection.findings,
                    {Severity::WARNING, Code::CUT_OFF, inspection.current, file.size,
                     "the file ends inside " + record_words(file) + ": it is not listed",
                     {"the record has " + std::to_string(fields) + " of its " + std::to_string(PORTFOLIO_FIELDS)
                      + " fields"},
                     {"if the copy was cut short, copy the file again"}});
        return;
    }
    // A record spread over several lines comes here at each CR, but is reported at the first
    // alone.
    if (file.runs_on)
        return;
    file.runs_on = true;
    add_finding(inspection.findings,
                {Severity::WARNING, Code::FIELD_COUNT, inspection.current, file.offset,
                 record_words(file) + " has only " + std::to_string(fields) + " of its "
                     + std::to_string(PORTFOLIO_FIELDS) + " fields at this CR",
                 {"a CR ends a record only after its 23rd field: this one runs on into the next line, whose "
                  "fields become its last ones"},
                 {"a field terminator (0x1E) may be missing; ark_inspect records " + shell_word(file.path)
                  + " shows the record's fields"}});
}

void watch_extra_field()
{
    // Done before the returns below, so each extra field is ended for the shown record, though the
    // finding is made once.
    end_portfolio_field();
    Inspection& inspection = watch_targets().inspection;
    InspectedFile& file = current_file(inspection);
    if (!file.record_open) {
        file.leading_bytes = true;  // told once the whole file is known
        return;
    }
    if (file.extra_fields)
        return;
    file.extra_fields = true;
    add_finding(inspection.findings,
                {Severity::WARNING, Code::FIELD_COUNT, inspection.current, file.offset,
                 record_words(file) + " has more than " + std::to_string(PORTFOLIO_FIELDS) + " fields",
                 {"what follows its 23rd field's terminator, up to the CR, is left out of the listing"}});
}

// Only the bytes of a record that is listed reach the output.
void watch_column_byte(unsigned char byte)
{
    // Printable bytes need no tally. The others wait here until watch_portfolio_record knows
    // whether the record is listed.
    if (!is_printable_ascii(byte))
        current_file(watch_targets().inspection).column_bytes += static_cast<char>(byte);
}

void watch_portfolio_end()
{
    InspectedFile& file = current_file(watch_targets().inspection);
    file.ended = true;
    // Moves the place past the last byte, so it no longer points at the byte read last.
    file.offset = file.size;
}
