// The free-space guard as the report writer and the lister apply it, with a
// scripted volume answering each query.
#include <gtest/gtest.h>

#include "aggregation_tree.h"
#include "fixtures.h"
#include "free_space.h"
#include "output_file.h"
#include "portfolio_lister.h"
#include "report_writer.h"
#include "run_io.h"
#include "scripted_volume.h"

// Scripts the answers to the free-space queries and checks which bytes write_report and
// list_portfolio_file still put out. The answers listed in script_free_bytes are used in order,
// and its second argument answers the queries after them. Both writers record a refusal in the
// global space_ok, which outlives a single file, so SetUp sets it again for each test. A test
// calls output() after its writing, as that closes the file before reading it.
class GuardTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Members are initialised in the order declared, so dir has to stand before volume.
    DataVolume volume = run_io.open_volume(dir.file("data"));

    void SetUp() override
    {
        space_ok = true;
        ASSERT_TRUE(open_output_file(dir.file("out"), {}));
    }

    std::string output()
    {
        EXPECT_TRUE(close_output_file());
        return read_file(dir.file("out"));
    }

    // Lists a portfolio file made of the given bytes.
    void list(const std::string& name, const std::string& bytes)
    {
        dir.write(name, bytes);
        InputFile file;
        ASSERT_TRUE(open_input_file(file, dir.file(name)));
        list_portfolio_file(file, volume);
        close_input_file(file);
    }
};

// Three entries whose post-order is B, C, A.
static void fill_tree(AggregationTree& tree)
{
    // A goes in first and has one entry on each side, so it comes last in post-order. The values
    // 1, 2 and 3 tell the lines apart: B's shows 2.00.
    insert_entry(tree, EntryKey{5, 0, 0, "A", "", ""}, 1);
    insert_entry(tree, EntryKey{9, 0, 0, "B", "", ""}, 2);
    insert_entry(tree, EntryKey{1, 0, 0, "C", "", ""}, 3);
}

TEST_F(GuardTest, ReportLineNeedsFiveHundredTwelveFreeBytes)
{
    AggregationTree tree;
    fill_tree(tree);
    // The answers meet B, C and A in that order: 512 is just enough, and 511 costs C its line but
    // does not stop A's.
    script_free_bytes({512, 511, 512}, 0);
    write_report(tree, volume);
    EXPECT_EQ(output(), report_line("B", "", "", "2.00") + report_line("A", "", "", "1.00"));
    // The last query passed, yet the flag stays down after the earlier refusal.
    EXPECT_FALSE(space_ok);
    EXPECT_EQ(free_space_queries(), 3u);
}

TEST_F(GuardTest, ReportOfSkippedLinesIsEmpty)
{
    AggregationTree tree;
    fill_tree(tree);
    // With no answers listed, each of the three queries gets 0.
    script_free_bytes({}, 0);
    write_report(tree, volume);
    EXPECT_EQ(output(), "");
    EXPECT_FALSE(space_ok);
    EXPECT_EQ(free_space_queries(), 3u);
}

TEST_F(GuardTest, ListerAsksBeforeEverySlotOfAListedRecord)
{
    script_free_bytes({}, UINT64_MAX);
    std::string record = portfolio_record({{0, "a"}});
    // Neither the empty first record nor what follows CR and 0x01 is listed or asks for space,
    // which leaves two records of 23 queries.
    list("p", "\r\n" + record + "\r\n" + record + "\r\x01" + record + "\r\n");
    EXPECT_EQ(free_space_queries(), 2 * 23u);
    EXPECT_TRUE(space_ok);
    EXPECT_EQ(output(), listing_line({{0, "a"}}) + listing_line({{0, "a"}}));
}

TEST_F(GuardTest, ListerTrippedBeforeTheFirstSlotWritesLineEndAlone)
{
    script_free_bytes({511}, UINT64_MAX);
    std::string record = portfolio_record({{0, "first"}});
    list("p", "\r\n" + record + "\r\n" + record + "\r\n");
    EXPECT_EQ(output(), "\r\n");  // and the rest of the file is given up
    EXPECT_FALSE(space_ok);
    // The second record is never begun, or there would be more queries.
    EXPECT_EQ(free_space_queries(), 1u);
}

TEST_F(GuardTest, ListerStopsAtTheFailingSlot)
{
    // Slots 0 to 4 pass (slot 1 writes nothing), slot 5 fails.
    script_free_bytes({512, 512, 512, 512, 512, 0}, UINT64_MAX);
    list("p", "\r\n" + portfolio_record({{0, "zero"}, {2, "two"}, {4, "four"}, {5, "five"}}) + "\r\n");
    std::string line = listing_line({{0, "zero"}, {2, "two"}, {4, "four"}});
    // The columns of fields 0, 2, 3 and 4 make 45 bytes. Field 3 is empty but still fills its 8
    // with spaces, and the cut record keeps its CR LF.
    EXPECT_EQ(output(), line.substr(0, 10 + 12 + 8 + 15) + "\r\n");
}

TEST_F(GuardTest, ListerAfterAnEarlierTripWritesOneColumnAtMost)
{
    std::string record = portfolio_record({{0, "first"}, {2, "second"}});
    script_free_bytes({0}, UINT64_MAX);
    list("p", "\r\n" + record + "\r\n");
    // Every query passes again, but space_ok is still false from "p": "q" gets the first column of
    // its first record and its line end, and its second record is not begun.
    script_free_bytes({}, UINT64_MAX);
    list("q", "\r\n" + record + "\r\n" + record + "\r\n");
    script_free_bytes({0}, UINT64_MAX);
    list("r", "\r\n" + record + "\r\n");
    // One piece for each file: "r" is refused at its first slot and, like "p", leaves only a line
    // end.
    EXPECT_EQ(output(), "\r\n" + std::string("first     ") + "\r\n" + "\r\n");
    EXPECT_FALSE(space_ok);
}

// Output still in the buffer is counted before the volume is asked: on a
// volume that counts whole blocks and fills as the report is written, each
// line, the last one too, is written only while 512 bytes are free with
// all the lines before it on the volume, at every capacity across a
// buffer's worth.
TEST_F(GuardTest, OutputStillBufferedIsCountedBeforeTheVolumeIsAsked)
{
    AggregationTree tree;
    std::vector<std::string> labels;
    for (int i = 0; i < 4000; ++i)
        labels.push_back("L" + std::to_string(100000 + i));
    for (int i = 0; i < 4000; ++i)
        insert_entry(tree, EntryKey{static_cast<std::int16_t>(i), 0, 0, labels[i], "", ""}, 1);
    const std::uint64_t block = 4096;
    ASSERT_TRUE(close_output_file());
    for (std::uint64_t capacity = 40 * block; capacity <= 80 * block; capacity += block) {
        space_ok = true;
        ASSERT_TRUE(open_output_file(dir.file("out"), {}));
        script_filling_volume(dir.file("out"), capacity, block);
        write_report(tree, volume);
        ASSERT_TRUE(close_output_file());
        std::uint64_t size = read_file(dir.file("out")).size();
        ASSERT_GT(size, 0u);
        EXPECT_EQ(size % 85, 0u) << "capacity " << capacity;
        std::uint64_t before_last = (size - 85 + block - 1) / block * block;
        EXPECT_GE(capacity - before_last, MINIMUM_FREE_BYTES) << "capacity " << capacity;
        EXPECT_FALSE(space_ok) << "capacity " << capacity;
    }
    ASSERT_TRUE(open_output_file(dir.file("out"), {}));  // for the fixture's end
}
