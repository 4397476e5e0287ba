// The statuses for memory that runs out, with an allocator that can be told
// to refuse. A binary of its own, since it replaces the global allocator.
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "aggregation_tree.h"
#include "budget_scanner.h"
#include "fixtures.h"
#include "replaced_allocator.h"

static bool refusing = false;

bool refuse_allocation()
{
    return refusing;
}

namespace {

// The status that a step fails with while every allocation is refused;
// allocations are taken again after it.
template <typename Step>
int refused_status(Step step)
{
    refusing = true;
    int status = -1;
    try {
        step();
    } catch (const RunFailure& failure) {
        status = failure.status;
    }
    refusing = false;
    return status;
}

int insert_refused(AggregationTree& tree, const EntryKey& key)
{
    return refused_status([&] { insert_entry(tree, key, 1.0f); });
}

TEST(OutOfMemory, StatusTellsWhereTheEntryWouldGo)
{
    AggregationTree tree;
    EXPECT_EQ(insert_refused(tree, EntryKey{5, 0, 0, "root", "", ""}), 8);
    insert_entry(tree, EntryKey{5, 0, 0, "root", "", ""}, 1.0f);
    insert_entry(tree, EntryKey{9, 0, 0, "greater", "", ""}, 1.0f);  // left of the root
    // Greater than the root, smaller than its left child: the later inserted
    // neighbour is that child, and the new key goes to its right. Short
    // texts share blocks that rarely need new memory; a long one always does.
    const std::string long_text(1 << 20, 'x');
    EXPECT_EQ(insert_refused(tree, EntryKey{7, 0, 0, long_text, "", ""}), 10);
    EXPECT_EQ(insert_refused(tree, EntryKey{10, 0, 0, long_text, "", ""}), 9);
    EXPECT_EQ(insert_refused(tree, EntryKey{1, 0, 0, "", "", long_text}), 10);
    // Where the labels' hashes are equal, the classes' hashes decide.
    insert_entry(tree, EntryKey{5, -5, 0, "smaller class", "", ""}, 1.0f);  // right of the root
    EXPECT_EQ(insert_refused(tree, EntryKey{5, -2, 0, long_text, "", ""}), 9);
    EXPECT_EQ(insert_refused(tree, EntryKey{5, 3, 0, long_text, "", ""}), 10);
}

TEST(OutOfMemory, ScannerWithoutRoomForAnAmount)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1,000,000,000,000,000", "c", "l"}}) + "\r\n");
    InputFile file;
    ASSERT_TRUE(open_input_file(file, dir.file("budget.ark")));
    bool excluded = check_header(file);
    AggregationTree tree;
    EXPECT_EQ(refused_status([&] { scan_budget_file(file, excluded, tree); }), 7);
}

// Items wait for the table together, but memory that runs out for one of
// them still ends the scan before a later fault in the file does, with the
// status of that item, in an empty tree and in a large one.
TEST(OutOfMemory, ComesBeforeALaterBadLineBreak)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", "l"}, {"2", "c", "m"}}) + "\r\n"
                                + budget_record("T", {{"3", "c", "n"}}) + "\x1e\r\n");
    auto scan_status = [&](bool refuse, std::uint32_t entries) {
        AggregationTree tree;
        for (std::uint32_t i = 0; i < entries; ++i)
            insert_entry(tree, EntryKey{UNKNOWN_HASH, UNKNOWN_HASH, UNKNOWN_HASH, "k" + std::to_string(i), "", ""},
                         1.0f);
        EntryKey first{running_sum_hash("l"), running_sum_hash("c"), running_sum_hash("T"), "l", "c", "T"};
        int expected = no_memory_status(tree, first);
        InputFile file;
        EXPECT_TRUE(open_input_file(file, dir.file("budget.ark")));
        bool excluded = check_header(file);
        int status = -1;
        if (refuse) {
            status = refused_status([&] { scan_budget_file(file, excluded, tree); });
        } else {
            try {
                scan_budget_file(file, excluded, tree);
            } catch (const RunFailure& failure) {
                status = failure.status;
            }
        }
        close_input_file(file);
        return std::pair(status, expected);
    };
    for (std::uint32_t entries : {0u, 8192u}) {
        EXPECT_EQ(scan_status(false, entries).first, 6) << entries << " entries";
        auto [status, expected] = scan_status(true, entries);
        EXPECT_NE(status, 6) << entries << " entries";
        EXPECT_EQ(status, expected) << entries << " entries";
    }
}

}  // namespace
