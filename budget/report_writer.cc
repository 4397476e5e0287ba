// Writing the budget report: one fixed-column line per distinct item.
#include "report_writer.h"

#include <cstddef>
#include <string>
#include <vector>

#include "amount.h"
#include "budget_watch.h"
#include "exit_status.h"
#include "free_space.h"
#include "output_file.h"

// A text too wide for its column is written whole, after what the line
// has before it, and ends the run. (The column is a template argument so
// that its width is a constant in each.)
template <ReportColumn column>
static void add_text_column(std::string& line, std::string_view text)
{
    constexpr std::size_t width = TEXT_COLUMN_WIDTHS[static_cast<int>(column)];
    line.append(text);
    if (text.size() > width) {
        if constexpr (WATCHED)
            watch_text_too_long(column, text, width);
        write_output(line);
        fail(EXIT_TEXT_TOO_LONG);
    }
    line.append(width - text.size(), ' ');
}

// The lines follow the tree, not the order in which the entries were made,
// so with many entries each one is far from the last: the entry of a line
// a few lines ahead, and then any texts it stores, are asked for early. (Written in
// the loop itself: the compiler drops a function that does nothing else.)
static constexpr std::size_t ENTRY_AHEAD = 4, TEXTS_AHEAD = 2;

// Each line is put together first and handed to the output at once.
void write_report(const AggregationTree& tree, const DataVolume& volume)
{
    std::string line;
    std::vector<std::uint32_t> order = post_order(tree);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + ENTRY_AHEAD < order.size())
            __builtin_prefetch(&tree.entries[order[i + ENTRY_AHEAD]]);
        if (i + TEXTS_AHEAD < order.size()) {
            const BudgetEntry& ahead = tree.entries[order[i + TEXTS_AHEAD]];
            if (ahead.shape == STORED_SHAPE) {
                __builtin_prefetch(ahead.texts.stored.texts);
                __builtin_prefetch(ahead.texts.stored.title);
            }
        }
        if (!space_available(volume))
            continue;
        const BudgetEntry& entry = tree.entries[order[i]];
        EntryKey key = key_of(entry);
        if constexpr (WATCHED)
            watch_report_line(order[i], key);
        line.clear();
        add_text_column<ReportColumn::LABEL>(line, key.label);
        add_text_column<ReportColumn::CLASS>(line, key.class_text);
        add_text_column<ReportColumn::TITLE>(line, key.title);
        line += format_amount(entry.amount);
        line += LINE_END;
        write_output(line);
    }
}
