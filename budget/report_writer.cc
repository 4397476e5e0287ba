// Writing the budget report: one fixed-column line per distinct item.
#include "report_writer.h"

#include <cstddef>
#include <string>

#include "amount.h"
#include "exit_status.h"
#include "free_space.h"
#include "output_file.h"

static constexpr std::size_t LABEL_WIDTH = 25;
static constexpr std::size_t CLASS_WIDTH = 20;
static constexpr std::size_t TITLE_WIDTH = 25;

// A text too wide for its column is written whole, after what the line
// has before it, and ends the run.
static void add_text_column(std::string& line, std::string_view text, std::size_t width)
{
    line.append(text);
    if (text.size() > width) {
        write_output(line);
        fail(EXIT_TEXT_TOO_LONG);
    }
    line.append(width - text.size(), ' ');
}

// Each line is put together first and handed to the output at once.
void write_report(const AggregationTree& tree, const DataVolume& volume)
{
    std::string line;
    for (std::uint32_t number : post_order(tree)) {
        if (!space_available(volume))
            continue;
        const BudgetEntry& entry = tree.entries[number];
        EntryKey key = key_of(entry);
        line.clear();
        add_text_column(line, key.label, LABEL_WIDTH);
        add_text_column(line, key.class_text, CLASS_WIDTH);
        add_text_column(line, key.title, TITLE_WIDTH);
        line += format_amount(entry.amount);
        line += LINE_END;
        write_output(line);
    }
}
