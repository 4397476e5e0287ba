// The budget scanner on files larger than one read block: texts and amounts
// that a block boundary cuts must come out whole.
#include "budget_scanner.h"

#include <map>
#include <random>
#include <tuple>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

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
        EntryKey first = key_of(tree.entries[0]);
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
    EXPECT_EQ(key_of(tree.entries[0]).title, title);
    EXPECT_EQ(key_of(tree.entries[0]).label, label);
    EXPECT_EQ(tree.entries[0].amount, 12.0f);
}

// An excluded record's texts are not kept past block boundaries, and are read again
// when a CR in an amount field ends the exclusion: the item then counts
// with its whole title and amount, as if the record had never been
// excluded. Titles and amounts long enough to cross blocks show it.
TEST(BudgetScanner, TextsOfAnExclusionThatACrEndsAreReadAgain)
{
    const std::string title(150000, 't');
    const std::string amount = std::string(100000, ' ') + "1\r2";
    auto file_with_mark = [&](char mark) {
        return std::string("\r") + mark + budget_record(title, {{"5", "c", "first"}, {amount, "c", "l"}})
            + "\r\n";
    };
    AggregationTree counted, excluded_at_first;
    scan_bytes(file_with_mark('\n'), counted);
    scan_bytes(file_with_mark('\x01'), excluded_at_first);
    ASSERT_EQ(counted.entries.size(), 2u);
    ASSERT_EQ(excluded_at_first.entries.size(), 1u);  // the first item came before the CR
    EntryKey expected = key_of(counted.entries[1]);
    EntryKey restored = key_of(excluded_at_first.entries[0]);
    EXPECT_EQ(compare_keys(restored, expected), 0);
    EXPECT_EQ(restored.title, title);
    EXPECT_EQ(restored.title_hash, running_sum_hash(title));
    EXPECT_EQ(excluded_at_first.entries[0].amount, 12.0f);
    EXPECT_EQ(counted.entries[1].amount, 12.0f);
}

#ifndef _WIN32
// Scans the bytes as they come through a pipe, which cannot be read again,
// so that the scanner keeps every text it may need.
void scan_piped_bytes(const std::string& bytes, AggregationTree& tree)
{
    ScratchDir dir;
    std::string path = dir.file("budget.ark");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&] {
        int fd = open(path.c_str(), O_WRONLY);
        for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
            ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
            if (count <= 0)
                break;
            done += static_cast<std::size_t>(count);
        }
        close(fd);
    });
    InputFile file;
    bool opened = open_input_file(file, path);
    if (opened) {
        EXPECT_FALSE(file.rereadable);
        scan_budget_file(file, check_header(file), tree);
        close_input_file(file);
    }
    writer.join();
    ASSERT_TRUE(opened);
}

// Records that exclusions, CRs inside amounts, "Not" labels and long texts
// make interesting: dropping and reading again must give what keeping
// everything gives.
std::string mixed_records(std::mt19937& random)
{
    auto pick = [&](std::initializer_list<std::string> choices) {
        return *(choices.begin() + random() % choices.size());
    };
    std::string bytes = random() % 2 ? "\r\n" : "\r\x01";
    for (int record = 0; record < 12; ++record) {
        std::string title = pick({"", "Home", std::string(70000 + random() % 3, 't')});
        std::vector<Item> items;
        for (int k = 1 + random() % 3; k > 0; --k)
            items.push_back({pick({"1", "2\r5", std::string(66000, ' ') + "3", std::string(66000, ' ') + "4\r1"}),
                             pick({"c", std::string(67000, 'c')}),
                             pick({std::string("L") + std::to_string(k), "Nothing", std::string("Not").append(68000, 'x'), "N"})});
        bytes += budget_record(title, items, pick({"", "memo", "a\x01b"})) + pick({"\r\n", "\r\x01"});
    }
    return bytes;
}

TEST(BudgetScanner, DroppingTextsChangesNoTotal)
{
    std::mt19937 random(11);
    for (int file = 0; file < 20; ++file) {
        std::string bytes = mixed_records(random);
        AggregationTree stored, piped;
        scan_bytes(bytes, stored);
        scan_piped_bytes(bytes, piped);
        ASSERT_EQ(stored.entries.size(), piped.entries.size()) << "file " << file;
        for (std::size_t i = 0; i < stored.entries.size(); ++i) {
            EXPECT_EQ(compare_keys(key_of(stored.entries[i]), key_of(piped.entries[i])), 0)
                << "file " << file << " entry " << i;
            EXPECT_EQ(stored.entries[i].amount, piped.entries[i].amount) << "file " << file << " entry " << i;
        }
    }
}
#endif

// Entries held in their cache line and entries that store their texts, in
// records of many items, looked up at once or after waiting for the table,
// and read in blocks of several sizes, come out in the order their keys
// first occur, with the totals a plain tally gives.
TEST(BudgetScanner, EntriesComeInOrderOfFirstOccurrence)
{
    std::mt19937 random(5);
    auto pick = [&](std::initializer_list<std::string> choices) {
        return *(choices.begin() + random() % choices.size());
    };
    using Key = std::tuple<std::string, std::string, std::string>;
    std::vector<Key> order;
    std::map<Key, int> totals;
    auto tally = [&](const Key& key, int amount) {
        if (totals.emplace(key, 0).second)
            order.push_back(key);
        totals[key] += amount;
    };
    // Many keys first, twice, so that the table grows and is built anew
    // while items wait for it, and keys placed before it was built anew are
    // found after.
    std::string bytes = "\r\n";
    const std::string warm = "Warm records";
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t first = 0; first < 8192; first += 8) {
            std::vector<Item> items;
            for (std::uint32_t i = first; i < first + 8; ++i) {
                items.push_back({"1", "w", "W" + std::to_string(i)});
                tally(Key("W" + std::to_string(i), "w", warm), 1);
            }
            bytes += budget_record(warm, items) + "\r\n";
        }
    }
    for (int record = 0; record < 3000; ++record) {
        std::string title = pick({"", "Home", std::string(20, 'h'), std::string(HELD_TEXT_BYTES - 1, 'H')});
        std::vector<Item> items;
        for (int k = random() % 24; k > 0; --k) {
            int amount = static_cast<int>(random() % 9) + 1;
            std::string label = pick({"L" + std::to_string(random() % 80), "L" + std::to_string(random() % 80),
                                      std::string(HELD_TEXT_BYTES + 1, 'l'), "Not counted"});
            std::string class_text = pick({"", "c", "a class"});
            items.push_back({std::to_string(amount), class_text, label});
            if (label.starts_with("Not"))
                continue;
            tally(Key(label, class_text, title), amount);
        }
        bytes += budget_record(title, items) + "\r\n";
    }
    for (std::size_t block : {std::size_t{0}, std::size_t{61}, std::size_t{4096}}) {
        ScratchDir dir;
        dir.write("budget.ark", bytes);
        InputFile file;
        ASSERT_TRUE(open_input_file(file, dir.file("budget.ark")));
        if (block != 0)
            set_block_size(file, block);
        AggregationTree tree;
        scan_budget_file(file, check_header(file), tree);
        close_input_file(file);
        ASSERT_EQ(tree.entries.size(), order.size()) << "block " << block;
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            EntryKey key = key_of(tree.entries[i]);
            ASSERT_EQ(Key(key.label, key.class_text, key.title), order[i]) << "block " << block << " entry " << i;
            ASSERT_EQ(tree.entries[i].amount, static_cast<float>(totals[order[i]])) << "block " << block;
        }
    }
}

// Texts too long to be held in an entry are stored, and the items of one
// record store their title once; short texts stand in the entry itself.
TEST(BudgetScanner, ItemsOfARecordShareTheirStoredTitle)
{
    const std::string title(HELD_TEXT_BYTES, 'T');
    AggregationTree tree;
    scan_bytes("\r\n" + budget_record(title, {{"1", "a", "x"}, {"2", "b", "y"}}) + "\r\n"
                   + budget_record(title, {{"3", "c", "z"}}) + "\r\n" + budget_record("Home", {{"4", "d", "w"}})
                   + "\r\n",
               tree);
    ASSERT_EQ(tree.entries.size(), 4u);
    EXPECT_EQ(key_of(tree.entries[0]).title.data(), key_of(tree.entries[1]).title.data());
    EXPECT_NE(key_of(tree.entries[0]).title.data(), key_of(tree.entries[2]).title.data());
    EXPECT_EQ(key_of(tree.entries[2]).title, title);
    const BudgetEntry& held = tree.entries[3];
    EntryKey key = key_of(held);
    EXPECT_EQ(key.label, "w");
    EXPECT_EQ(key.class_text, "d");
    EXPECT_EQ(key.title, "Home");
    const char* line = reinterpret_cast<const char*>(&held);
    EXPECT_TRUE(key.title.data() >= line && key.title.data() + key.title.size() <= line + sizeof held);
}

}  // namespace
