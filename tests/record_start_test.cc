// Where a chunk of a budget file may start: the search for a record start
// that holds whatever the scan read before it.
#include <tuple>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "record_start.h"

namespace {

// Chunks start where a record certainly starts; a CR LF that could be
// field 9's content is not taken for one, nor the mark of the last record.
TEST(RecordStart, IsFoundWhereARecordCertainlyStarts)
{
    ScratchDir dir;
    std::string record = budget_record("T", {{"1", "c", "l"}});
    std::string decoy = budget_record("D", {{"1", "c", "l"}}, "a\r\nb\r\n") + "\r\x01";
    std::string bytes = "\r\n" + decoy + record + "\r\n" + record;
    dir.write("budget.ark", bytes);
    InputFile file;
    ASSERT_TRUE(open_input_file(file, dir.file("budget.ark")));
    RecordStartSearch search = find_record_start(file, 2, bytes.size());
    ASSERT_EQ(search.found, RecordStartSearch::FOUND);
    EXPECT_EQ(search.start.offset, 2 + decoy.size());
    EXPECT_TRUE(search.start.excluded);
    search = find_record_start(file, search.start.offset, bytes.size());
    ASSERT_EQ(search.found, RecordStartSearch::FOUND);
    EXPECT_EQ(search.start.offset, 2 + decoy.size() + record.size() + 2);
    EXPECT_FALSE(search.start.excluded);
    search = find_record_start(file, search.start.offset, bytes.size());
    EXPECT_EQ(search.found, RecordStartSearch::FILE_END);
    EXPECT_EQ(search.stop, bytes.size());
    close_input_file(file);
}

// Where no record start is certain: CR LF over and over could all be one
// field 9, so the search gives up where it may; a line break at a count
// that fails every scan ends it at once.
TEST(RecordStart, IsNotFoundWhereNoneIsCertain)
{
    const std::string empty = empty_records(50000);
    const std::string records = budget_record("T", {{"1", "c", "l"}}) + "\r\n" + budget_record("T", {{"1", "c", "l"}});
    const std::tuple<const char*, std::string, std::uint64_t> cases[] = {
        {"empty records", empty + records, empty.size()},
        {"a line break that fails every scan", "\x1e\n\x1e\r\n" + records + "\r\n" + records, 5},
    };
    ScratchDir dir;
    for (const auto& [name, bytes, most] : cases) {
        dir.write("budget.ark", bytes);
        InputFile file;
        ASSERT_TRUE(open_input_file(file, dir.file("budget.ark")));
        RecordStartSearch search = find_record_start(file, 0, bytes.size());
        EXPECT_EQ(search.found, RecordStartSearch::NONE) << name;
        EXPECT_LE(search.stop, most) << name;
        close_input_file(file);
    }
}

}  // namespace
