// The budget scanner on files larger than one read block: texts and amounts
// that a block boundary cuts must come out whole.
#include "budget_scanner.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

// Scans the bytes as a budget file into a fresh tree.
void scan_bytes(const std::string& bytes, AggregationTree& tree)
{
    ScratchDir dir;
    dir.write("budget.ark", bytes);
    InputFile file;
    ASSERT_TRUE(open_input_file(file, dir.file("budget.ark")));
    scan_budget_file(file, check_header(file), tree);
    close_input_file(file);
}

TEST(BudgetScanner, TextsCutByBlockBoundariesComeOutWhole)
{
    // The amount holds a comma and a CR that both drop out: 1000.25.
    const std::string record = budget_record(
        "Title of twenty-five char", {{"1,0\r00.25", "A class of twenty ch", "Label of twenty-five bytes"},
                                      {"2", "x", "y"}},
        "memo\r\nline");
    const int copies = 3000;  // several read blocks
    for (int shift = 0; shift < static_cast<int>(record.size()) + 2; ++shift) {
        std::string bytes = "\r\n" + std::string(shift, '\n');
        for (int i = 0; i < copies; ++i)
            bytes += record + "\r\n";
        AggregationTree tree;
        scan_bytes(bytes, tree);
        ASSERT_EQ(tree.entries.size(), 2u) << "shift " << shift;
        EntryKey first = key_of(tree, tree.entries[0]);
        EXPECT_EQ(first.label, "Label of twenty-five bytes") << "shift " << shift;
        EXPECT_EQ(first.class_text, "A class of twenty ch") << "shift " << shift;
        EXPECT_EQ(first.title, "Title of twenty-five char") << "shift " << shift;
        EXPECT_EQ(first.label_hash, running_sum_hash(first.label));
        EXPECT_EQ(first.title_hash, running_sum_hash(first.title));
        EXPECT_EQ(tree.entries[0].amount, 1000.25f * copies) << "shift " << shift;
        EXPECT_EQ(tree.entries[1].amount, 2.0f * copies) << "shift " << shift;
    }
}

TEST(BudgetScanner, TextLongerThanABlock)
{
    const std::string title(200000, 't');
    const std::string label(150000, 'l');
    AggregationTree tree;
    scan_bytes("\r\n" + budget_record(title, {{"5", "c", label}}) + "\r\n"
                   + budget_record(title, {{"7", "c", label}}) + "\r\n",
               tree);
    ASSERT_EQ(tree.entries.size(), 1u);
    EXPECT_EQ(key_of(tree, tree.entries[0]).title, title);
    EXPECT_EQ(key_of(tree, tree.entries[0]).label, label);
    EXPECT_EQ(tree.entries[0].amount, 12.0f);
}

}  // namespace
