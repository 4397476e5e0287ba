// Scans in chunks against one scan of the same file: the same entries in
// the same order with the same totals, bit for bit, or the same status,
// for chunks of a few hundred bytes up, so that every kind of place falls
// on a chunk boundary many times over.
#include <bit>
#include <cstdlib>
#include <tuple>

#include <gtest/gtest.h>

#include "budget_scanner.h"
#include "fixtures.h"
#include "parallel_scan.h"
#include "run_io.h"
#include "system.h"
#include "varied_budget_file.h"

namespace {

using Entry = std::tuple<std::string, std::string, std::string, std::uint32_t>;

// The status a step fails with; -1 when it returns.
template <typename Step>
int failure_of(Step step)
{
    try {
        step();
    } catch (const RunFailure& failure) {
        return failure.status;
    }
    return -1;
}

std::vector<Entry> entries_of(const AggregationTree& tree)
{
    std::vector<Entry> entries;
    for (std::uint32_t number = 0; number < tree.entries.size(); ++number) {
        EntryKey key = key_of(tree.entries[number]);
        entries.emplace_back(key.label, key.class_text, key.title,
                             std::bit_cast<std::uint32_t>(tree.entries[number].amount));
    }
    return entries;
}

// threads 0: one scan from the start.
std::vector<Entry> scan(const std::string& path, unsigned threads = 0, std::uint64_t chunk_bytes = 0)
{
    InputFile file;
    EXPECT_TRUE(open_input_file(file, path));
    bool excluded = check_header(file);
    AggregationTree tree;
    if (threads == 0)
        scan_budget_file(file, excluded, tree);
    else
        scan_budget_in_chunks(file, excluded, tree, *stored_file_size(file.handle), threads, chunk_bytes);
    close_input_file(file);
    return entries_of(tree);
}

TEST(ThreadedScan, SameEntriesAndTotalsAsOneScan)
{
    ScratchDir dir;
    std::string path = dir.file("budget.ark");
    for (unsigned seed = 1; seed <= 8; ++seed) {
        for (std::size_t spacing : {300, 1024, 5000}) {
            dir.write("budget.ark", varied_budget_file(seed, 100000, spacing));
            std::vector<Entry> whole = scan(path);
            ASSERT_GT(whole.size(), 20u);
            for (unsigned threads : {1, 2, 3, 8})
                for (std::uint64_t chunk_bytes : {spacing, spacing * 7 / 3})
                    ASSERT_EQ(scan(path, threads, chunk_bytes), whole)
                        << "seed " << seed << ", cuts every " << spacing << ", " << threads
                        << " threads, chunks of " << chunk_bytes;
            // Chunks smaller than most records.
            ASSERT_EQ(scan(path, 3, 64), whole) << "seed " << seed << ", cuts every " << spacing;
        }
    }
}

// New keys wait for the main tree's table while chunks are merged, as the
// table grows large; records of mostly known keys keep the threads scanning.
TEST(ThreadedScan, KeysThatWaitForALargeTableMergeInOrder)
{
    ScratchDir dir;
    std::string bytes = "\r\n";
    int fresh = 0;
    for (int record = 0; record < 1500; ++record) {
        std::vector<Item> items;
        for (int known = 0; known < 11; ++known)
            items.push_back({std::to_string(known + record % 7), "r", "R" + std::to_string(known)});
        for (int added = 0; added < 9; ++added, ++fresh)
            items.push_back({"0.5", fresh % 5 ? "c" : std::string(HELD_TEXT_BYTES, 'c'), "N" + std::to_string(fresh)});
        bytes += budget_record("T" + std::to_string(record % 3), items) + "\r\n";
    }
    std::string path = dir.file("budget.ark");
    dir.write("budget.ark", bytes);
    std::vector<Entry> whole = scan(path);
    ASSERT_GT(whole.size(), 12000u);
    for (unsigned threads : {2, 3})
        for (std::uint64_t chunk_bytes : {4096, 30000})
            ASSERT_EQ(scan(path, threads, chunk_bytes), whole) << threads << " threads, chunks of " << chunk_bytes;
}

// A long record that no chunk can start inside, and a file with no record
// start past its first: every chunk after the first falls through.
TEST(ThreadedScan, ChunksWithoutRecordStarts)
{
    ScratchDir dir;
    std::string long_field9(40000, 'n');
    for (std::size_t i = 0; i < long_field9.size(); i += 97)
        long_field9[i] = "\r\n\x01"[i % 3];
    const std::pair<const char*, std::string> cases[] = {
        {"a long field 9", "\r\n" + budget_record("A", {{"1", "c", "x"}}) + "\r\n"
                               + budget_record("B", {{"2", "c", "y"}}, long_field9) + "\r\n"
                               + budget_record("A", {{"3", "c", "x"}}) + "\r\n"},
        {"one record", "\r\x01" + budget_record("Only", {{"1", "c", std::string(30000, 'L')}, {"2", "c", "z"}})},
    };
    for (const auto& [name, bytes] : cases) {
        dir.write("budget.ark", bytes);
        std::vector<Entry> whole = scan(dir.file("budget.ark"));
        for (unsigned threads : {1, 3})
            EXPECT_EQ(scan(dir.file("budget.ark"), threads, 1000), whole) << name;
    }
}

// A field 9 of about `size` bytes with a CR LF every `every` bytes: each
// CR there looks like the end of a record.
std::string memo_lines(std::size_t size, std::size_t every)
{
    std::string memo;
    while (memo.size() < size)
        memo += std::string(every - 2, 'm') + "\r\n";
    return memo;
}

// Files on which no chunk start, or few, can be found: the same entries
// for every count of threads, and the same status where the file fails.
TEST(ThreadedScan, FilesOfDecoys)
{
    constexpr std::size_t chunk_bytes = 32768;
    std::string runs_near_chunks;
    for (unsigned chunk = 1; chunk <= 6; ++chunk) {
        runs_near_chunks += varied_budget_file(chunk, chunk * chunk_bytes - 1024 - runs_near_chunks.size(), 700);
        runs_near_chunks += budget_record("Memo", {{"2", "c", "memo"}}, memo_lines(20000, 64)) + "\r\n";
    }
    const std::string empty = empty_records(30000);
    const std::pair<const char*, std::string> cases[] = {
        {"one record, a CR LF every 8 bytes", "\r\n" + budget_record("M", {{"1", "c", "l"}}, memo_lines(200000, 8))},
        {"one record, a CR LF every 1024 bytes", "\r\n" + budget_record("M", {{"1", "c", "l"}}, memo_lines(200000, 1024))},
        {"memos near chunk boundaries", runs_near_chunks},
        {"a memo of many chunks between ordinary records",
         varied_budget_file(7, 3 * chunk_bytes, 700) + budget_record("Memo", {{"2", "c", "m"}}, memo_lines(5 * chunk_bytes, 64))
             + "\r\n" + varied_budget_file(8, 2 * chunk_bytes, 700).substr(2)},
        {"empty records", empty + budget_record("E", {{"1", "c", "l"}}) + "\r\n" + empty},
    };
    ScratchDir dir;
    for (const auto& [name, bytes] : cases) {
        dir.write("budget.ark", bytes);
        std::vector<Entry> whole = scan(dir.file("budget.ark"));
        ASSERT_FALSE(whole.empty()) << name;
        for (unsigned threads : {1, 2, 3, 8})
            EXPECT_EQ(scan(dir.file("budget.ark"), threads, chunk_bytes), whole) << name << ", " << threads << " threads";
        // The same, with a line break where none may stand at the end.
        dir.write("budget.ark", bytes + "\x1e\x1e\r\n");
        for (unsigned threads : {0, 3})
            EXPECT_EQ(failure_of([&] { scan(dir.file("budget.ark"), threads, chunk_bytes); }), EXIT_BAD_LINE)
                << name << ", " << threads << " threads";
    }
}

// The record that cuts a file off, taken to start at the CR LF in its
// field 9, would end well at the LF in its class and leave nothing wrong
// after it; in truth that LF stands where no line break may.
std::string cut_off_by_a_decoy(std::size_t chunk_start)
{
    std::string decoy = budget_record("Decoy", {{"1", "c\nd", "lab"}}, "q\r\nw");
    std::size_t cr = decoy.find("q\r\n") + 1;
    return varied_budget_file(3, chunk_start - cr, 1000) + decoy;
}

// Status 6 for the first line break in file order that the layout forbids,
// and for none that only a chunk taken to start in the wrong place sees.
TEST(ThreadedScan, ForbiddenLineBreakEndsEveryScan)
{
    const std::pair<const char*, std::string> cases[] = {
        {"in the last chunk", varied_budget_file(7, 60000, 1000, {{59, Cut::BAD_LINE}})},
        {"in two chunks", varied_budget_file(7, 60000, 1000, {{20, Cut::BAD_LINE}, {40, Cut::BAD_LINE}})},
        {"after a decoy record start", varied_budget_file(7, 60000, 1000, {{30, Cut::DECOY}})},
        {"in the first chunk", varied_budget_file(7, 60000, 1000, {{1, Cut::BAD_LINE}})},
        {"in a decoy that the file ends in", cut_off_by_a_decoy(21000)},
    };
    ScratchDir dir;
    for (const auto& [name, bytes] : cases) {
        dir.write("budget.ark", bytes);
        EXPECT_EQ(failure_of([&] { scan(dir.file("budget.ark")); }), EXIT_BAD_LINE) << name;
        for (unsigned threads : {1, 2, 8})
            EXPECT_EQ(failure_of([&] { scan(dir.file("budget.ark"), threads, 1000); }), EXIT_BAD_LINE)
                << name << ", " << threads << " threads";
    }
}

// Where the data end before the size the scan was planned for (a file
// that shrank after its size was taken, or a device whose reads fail past
// the end of its data), the last chunk is planned to end at the place that
// cannot be read, and its scan meets the end of the data first: the run
// ends there as one scan does, not with a read failure.
std::uint64_t data_end = 0;

std::ptrdiff_t unreadable_past_the_data(SystemFile file, unsigned char* bytes, std::size_t size, std::uint64_t offset)
{
    return offset > data_end ? -1 : read_from_file_at(file, bytes, size, offset);
}

TEST(ThreadedScan, AReadFailurePastTheEndOfTheDataEndsAsOneScan)
{
    // Records of a few keys, so that every chunk is scanned in a thread.
    ScratchDir dir;
    std::string bytes = "\r\n";
    // The file ends late in its last chunk's block, so that the last chunk
    // starts in that block and its search for the next starts past the data.
    for (int i = 0; bytes.size() < 60000 || bytes.size() % 1000 < 950; ++i)
        bytes += budget_record("T", {{"1", "c", "l" + std::to_string(i % 7)}}) + "\r\n";
    dir.write("budget.ark", bytes);
    const std::vector<Entry> whole = scan(dir.file("budget.ark"));
    data_end = bytes.size();
    const RunIo kept = run_io;
    run_io.read_at = unreadable_past_the_data;
    for (unsigned threads : {1, 2, 8}) {
        InputFile file;
        ASSERT_TRUE(open_input_file(file, dir.file("budget.ark")));
        bool excluded = check_header(file);
        AggregationTree tree;
        int status = failure_of([&] {
            scan_budget_in_chunks(file, excluded, tree, bytes.size() + 10000, threads, 1000);
        });
        close_input_file(file);
        EXPECT_EQ(status, -1) << threads << " threads";
        EXPECT_EQ(entries_of(tree), whole) << threads << " threads";
    }
    run_io = kept;
}

// Threads whose trees outgrow their share of memory: after many repeats
// of one item, each thread has many thousands of distinct keys of its own,
// so that fewer threads may scan on and the rest let go of their trees;
// with labels far wider than the report's, their texts alone outgrow the
// share, and one thread reads on.
TEST(ThreadedScan, ThreadsBeyondTheirShareOfMemoryLetGoOfTheirTrees)
{
    std::string start = "\r\n";
    const std::string repeated = budget_record("Title", std::vector<Item>(50, Item{"1", "Class", "Same"})) + "\r\n";
    for (int i = 0; i < 2000; ++i)
        start += repeated;
    const std::pair<std::size_t, int> cases[] = {{19, 45000}, {4000, 3300}};
    for (const auto& [label_width, keys] : cases) {
        std::string bytes = start;
        const std::string title(34, 'T');
        for (int i = 0; i < keys; ++i)
            bytes += budget_record(title, {{"2", std::string(20, 'C'), std::string(label_width, 'L') + std::to_string(100000 + i)}})
                + "\r\n";
        ScratchDir dir;
        dir.write("budget.ark", bytes);
        std::vector<Entry> whole = scan(dir.file("budget.ark"));
        for (unsigned threads : {3, 8})
            EXPECT_EQ(scan(dir.file("budget.ark"), threads, 65536), whole)
                << "labels of " << label_width << " bytes, " << threads << " threads";
    }
}

// Where a scan in threads gives up part of the way through a chunk, one
// scan goes on from the chunk's start, passing over the items of it that
// the tree already holds; items that do not count are not among them.
TEST(ThreadedScan, ResumedScanPassesOverItemsAlreadyCounted)
{
    ScratchDir dir;
    dir.write("budget.ark", "\r\n" + budget_record("T", {{"1", "c", "A"}, {"2", "c", "Notary"}, {"4", "c", "B"}}) + "\r\x01"
                                + budget_record("X", {{"64", "c", "A"}}) + "\r\n"
                                + budget_record("T", {{"8", "c", "A"}, {"16", "c", "C"}}) + "\r\n");
    InputFile file;
    ASSERT_TRUE(open_input_file(file, dir.file("budget.ark")));
    AggregationTree tree;
    scan_budget_file(file, check_header(file), tree, 2);
    close_input_file(file);
    EXPECT_EQ(entries_of(tree), (std::vector<Entry>{{"A", "c", "T", std::bit_cast<std::uint32_t>(8.0f)},
                                                    {"C", "c", "T", std::bit_cast<std::uint32_t>(16.0f)}}));
}

void set_threads(const char* value)
{
#ifdef _WIN32
    _putenv_s("ARK_THREADS", value);
#else
    setenv("ARK_THREADS", value, 1);
#endif
}

// ARK_THREADS is a whole number of at least 1; anything else, or nothing,
// leaves as many threads as processors.
TEST(ScanThreads, WholeNumbersOfAtLeastOneElseTheProcessors)
{
    const std::pair<const char*, unsigned> cases[] = {
        {"1", 1}, {"2", 2}, {"16", 16}, {"0", 0}, {"-1", 0}, {"+2", 0}, {" 2", 0}, {"2x", 0}, {"2.5", 0}, {"", 0},
    };
    for (const auto& [value, threads] : cases) {
        set_threads(value);
        EXPECT_EQ(scan_threads(), threads ? threads : available_processors()) << '"' << value << '"';
    }
    set_threads("");
}

}  // namespace
