// Writing the budget report: one fixed-column line per distinct item.
#include "report_writer.h"

#include <cstddef>

#include "amount.h"
#include "exit_status.h"
#include "free_space.h"
#include "output_file.h"

static constexpr std::size_t LABEL_WIDTH = 25;
static constexpr std::size_t CLASS_WIDTH = 20;
static constexpr std::size_t TITLE_WIDTH = 25;

static void write_text_column(std::string_view text, std::size_t width)
{
    write_output(text);
    if (text.size() > width)
        fail(EXIT_TEXT_TOO_LONG);
    write_output_spaces(width - text.size());
}

void write_report(const AggregationTree& tree, const DataVolume& volume)
{
    for (std::uint32_t number : post_order(tree)) {
        if (!space_available(volume))
            continue;
        const BudgetEntry& entry = tree.entries[number];
        EntryKey key = key_of(entry);
        write_text_column(key.label, LABEL_WIDTH);
        write_text_column(key.class_text, CLASS_WIDTH);
        write_text_column(key.title, TITLE_WIDTH);
        write_output(format_amount(entry.amount));
        write_line_end();
    }
}
