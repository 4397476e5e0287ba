// The running-sum hash, the key order and the shape of the aggregation tree.
#include "aggregation_tree.h"
#include "entry_lookup.h"

#include <algorithm>
#include <memory>
#include <random>

#include <gtest/gtest.h>


static EntryKey key_for(std::string_view label, std::string_view class_text,
                        std::string_view title)
{
    return EntryKey{running_sum_hash(label), running_sum_hash(class_text), running_sum_hash(title), label, class_text, title};
}

TEST(RunningHash, SumsBytesAndFoldsTheLowByte)
{
    EXPECT_EQ(running_sum_hash(""), 0);
    EXPECT_EQ(running_sum_hash("abc"), 132);
    EXPECT_EQ(running_sum_hash("Fz"), 134);
    EXPECT_EQ(running_sum_hash("Gz"), 134);
    // The sum runs modulo 65536 over long texts; the hash stays in 0 to 255.
    std::string long_text(70000, '\xFF');
    std::int16_t hash = running_sum_hash(long_text);
    EXPECT_GE(hash, 0);
    EXPECT_LE(hash, 255);
}

// Byte by byte, as the hash is defined, against random texts of every
// length up to 40 and of any bytes.
TEST(RunningHash, AgreesWithTheByteByByteDefinition)
{
    std::mt19937 random(9);
    for (int round = 0; round < 100000; ++round) {
        std::string text(random() % 41, ' ');
        for (char& c : text)
            c = static_cast<char>(random() % 4 ? random() % 256 : 0xFF);
        unsigned sum = 0, hash = 0;
        for (unsigned char c : text) {
            sum = (sum + c) % 65536;
            hash ^= sum & 0xFF;
        }
        ASSERT_EQ(running_sum_hash(text), static_cast<std::int16_t>(hash)) << "round " << round;
    }
}

TEST(CompareKeys, HashesFirstThenTextsAsUnsignedBytes)
{
    EXPECT_LT(compare_keys(key_for("Fz", "", ""), key_for("Gz", "", "")), 0);
    EXPECT_NE(compare_keys(key_for("rent", "", ""), key_for("Rent", "", "")), 0);
    EXPECT_EQ(compare_keys(key_for("Rent", "Home", "May"), key_for("Rent", "Home", "May")), 0);

    EntryKey low{1, 0, 0, "zzz", "", ""};
    EntryKey high{2, 0, 0, "aaa", "", ""};
    EXPECT_LT(compare_keys(low, high), 0);  // the hash decides before the text
    EntryKey signed_low{-1, 0, 0, "", "", ""};
    EXPECT_LT(compare_keys(signed_low, low), 0);

    EntryKey prefix{5, 5, 5, "ab", "", ""};
    EntryKey longer{5, 5, 5, "abc", "", ""};
    EntryKey high_byte{5, 5, 5, "a\xFF", "", ""};
    EXPECT_LT(compare_keys(prefix, longer), 0);
    EXPECT_GT(compare_keys(high_byte, longer), 0);
    EntryKey with_zero{5, 5, 5, std::string_view("a\0b", 3), "", ""};
    EntryKey cut_at_zero{5, 5, 5, std::string_view("a\0a", 3), "", ""};
    EXPECT_GT(compare_keys(with_zero, cut_at_zero), 0);  // bytes after a zero count too

    // The class's hash comes before the title's and the texts; its text
    // before the title's.
    EXPECT_LT(compare_keys(EntryKey{5, 1, 9, "z", "z", "z"}, EntryKey{5, 2, 0, "a", "a", "a"}), 0);
    EXPECT_GT(compare_keys(EntryKey{5, 5, 5, "a", "y", "a"}, EntryKey{5, 5, 5, "a", "x", "z"}), 0);
}

// The tree as plain recursive insertion builds it, to check the shape that
// the indexed insertion gives.
struct Node {
    EntryKey key;
    float amount;
    std::unique_ptr<Node> left, right;
};

static void insert_plainly(std::unique_ptr<Node>& node, const EntryKey& key, float amount)
{
    if (!node) {
        node = std::make_unique<Node>(Node{key, amount, nullptr, nullptr});
        return;
    }
    int order = compare_keys(node->key, key);
    if (order == 0)
        node->amount = node->amount + amount;
    else
        insert_plainly(order < 0 ? node->left : node->right, key, amount);
}

static void post_order_plainly(const Node* node, std::vector<const Node*>& out)
{
    if (!node)
        return;
    post_order_plainly(node->left.get(), out);
    post_order_plainly(node->right.get(), out);
    out.push_back(node);
}

// Table hashes keyed by hand: two fast seeds, and the strong digest from
// the start. Where the table puts a key must not change the tree.
static std::vector<KeyPlacement> table_hashes()
{
    return {KeyPlacement{.keyed = true, .seed = 1, .strong_key = {3, 4}},
            KeyPlacement{.keyed = true, .seed = 0x5EED5EED5EED5EED, .strong_key = {5, 6}},
            KeyPlacement{.keyed = true, .seed = 1, .strong_key = {7, 8}, .strong = true}};
}

static void expect_same_tree(const std::vector<std::string>& labels, const std::string& name,
                             const KeyPlacement& hash)
{
    AggregationTree tree;
    tree.placement = hash;
    std::unique_ptr<Node> root;
    std::vector<std::string> titles{"May", "June", "Fz", "Gz"};
    std::vector<std::string> classes{"c", "c", "Home office"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EntryKey key = key_for(labels[i], classes[i % classes.size()], titles[i % titles.size()]);
        float amount = static_cast<float>(i % 7) * 0.1f;
        insert_entry(tree, key, amount);
        insert_plainly(root, key, amount);
    }
    std::vector<const Node*> expected;
    post_order_plainly(root.get(), expected);
    std::vector<std::uint32_t> actual = post_order(tree);
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const BudgetEntry& entry = tree.entries[actual[i]];
        ASSERT_EQ(compare_keys(key_of(entry), expected[i]->key), 0) << name << " line " << i;
        ASSERT_EQ(entry.amount, expected[i]->amount) << name << " line " << i;
    }
}

TEST(AggregationTree, HasTheShapeOfPlainInsertion)
{
    std::mt19937 random(7);
    std::vector<std::string> labels;
    for (int i = 0; i < 3000; ++i) {
        // A small alphabet makes equal hashes with different texts, and merges;
        // long shared beginnings and zero bytes leave the order to the
        // bytes after the first eight and sixteen.
        static const std::string beginnings[] = {"", std::string(7, 'P'), std::string(15, 'P'),
                                                 std::string(16, 'P'), std::string(23, 'P')};
        std::string label = beginnings[random() % std::size(beginnings)];
        for (int length = 1 + random() % 3; length > 0; --length)
            label += std::string_view("FGz\0", 4)[random() % 4];
        labels.push_back(label);
    }
    for (const KeyPlacement& hash : table_hashes()) {
        std::vector<std::string> order = labels;
        expect_same_tree(order, "random", hash);
        std::sort(order.begin(), order.end());
        expect_same_tree(order, "sorted", hash);
        std::reverse(order.begin(), order.end());
        expect_same_tree(order, "reversed", hash);
    }
}

// Keys that the fast digest puts into one slot of the first table, as a
// file made against it would: the probe sequences grow, the table goes over
// to the strong digest, and lookups are cheap again. Every key still finds
// its own entry.
TEST(AggregationTree, KeysCraftedAgainstTheFastDigestEndItsUse)
{
    KeyPlacement hash{.keyed = true, .seed = 42, .strong_key = {1, 2}};
    std::vector<std::string> labels;
    for (long i = 0; labels.size() < 300; ++i) {
        std::string label = "crafted " + std::to_string(i);
        if ((table_digest(hash, key_for(label, "", "")) & 1023) == 0)
            labels.push_back(label);
    }
    AggregationTree tree;
    tree.placement = hash;
    for (int round = 1; round <= 2; ++round)
        for (const std::string& label : labels)
            insert_entry(tree, key_for(label, "", ""), 1.0f);
    EXPECT_TRUE(tree.placement.strong);
    ASSERT_EQ(tree.entries.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(key_of(tree.entries[i]).label, labels[i]);
        EXPECT_EQ(tree.entries[i].amount, 2.0f);
    }
    EXPECT_LT(tree.placement.probes, 3 * tree.placement.lookups) << "lookups on the strong digest";

    AggregationTree plain;
    plain.placement = hash;
    for (long i = 0; i < 300; ++i)
        insert_entry(plain, key_for("plain " + std::to_string(i), "", ""), 1.0f);
    EXPECT_FALSE(plain.placement.strong) << "keys that spread keep the fast digest";
}

// A text read with the sixteen bytes after its start, as the quick lookup
// reads the texts of a block, gives the digest that the same text gives
// where nothing past it can be read, and is equal to another exactly where
// their bytes are. Each text stands alone in an allocation of its own size,
// so that a read past it fails under AddressSanitizer. (The title's digest
// is given: it is a text's fold like the label's.)
TEST(EntryLookup, PaddedTextsDigestAndCompareAsAnyOther)
{
    std::mt19937 random(34);
    auto random_text = [&](std::size_t size) {
        std::string text(size, ' ');
        for (char& c : text)
            c = static_cast<char>(random() % 3 ? random() % 256 : 'a');
        return text;
    };
    // The text, then garbage up to sixteen bytes past its start.
    auto padded = [&](const std::string& text) { return text + random_text(WORD_TEXT_BYTES); };
    for (int round = 0; round < 100000; ++round) {
        std::string label = random_text(random() % 21), class_text = random_text(random() % 21);
        std::string label_bytes = padded(label), class_bytes = padded(class_text);
        auto alone_label = std::make_unique<char[]>(label.size()), alone_class = std::make_unique<char[]>(class_text.size());
        std::copy(label.begin(), label.end(), alone_label.get());
        std::copy(class_text.begin(), class_text.end(), alone_class.get());
        EntryKey in_block{UNKNOWN_HASH, UNKNOWN_HASH, UNKNOWN_HASH, std::string_view(label_bytes.data(), label.size()),
                          std::string_view(class_bytes.data(), class_text.size()), ""};
        EntryKey alone{UNKNOWN_HASH, UNKNOWN_HASH, UNKNOWN_HASH, std::string_view(alone_label.get(), label.size()),
                       std::string_view(alone_class.get(), class_text.size()), ""};
        ASSERT_EQ(fold_text<true>(round, in_block.label), fold_text<false>(round, alone.label)) << label.size();
        ASSERT_EQ(fast_digest<true>(in_block, round), fast_digest<false>(alone, round))
            << label.size() << " " << class_text.size();

        if (label.size() > WORD_TEXT_BYTES)
            continue;
        std::string other_bytes = padded(label);
        auto differ = [&](const std::string& bytes) {
            WordPair difference = padded_difference(label_bytes.data(), bytes.data(), label.size());
            return (difference[0] | difference[1]) != 0;
        };
        ASSERT_FALSE(differ(other_bytes)) << "the bytes past the text count for nothing";
        if (!label.empty()) {
            other_bytes[random() % label.size()] ^= static_cast<char>(1 << random() % 8);
            ASSERT_TRUE(differ(other_bytes)) << "every byte of the text counts";
        }
    }
}

TEST(AggregationTree, MergesEqualKeysInSinglePrecisionIntoTheFirstEntry)
{
    AggregationTree tree;
    float expected = 0.0f;
    for (int i = 0; i < 10; ++i) {
        insert_entry(tree, key_for("Rent", "Home", "May"), 0.1f);
        expected = expected + 0.1f;
    }
    ASSERT_EQ(tree.entries.size(), 1u);
    EXPECT_EQ(tree.entries[0].amount, expected);
    EXPECT_NE(tree.entries[0].amount, 1.0f);
}

TEST(AggregationTree, PostOrderVisitsLeftThenRightThenNode)
{
    AggregationTree tree;
    insert_entry(tree, EntryKey{5, 0, 0, "root", "", ""}, 1);
    insert_entry(tree, EntryKey{9, 0, 0, "greater", "", ""}, 2);  // goes left
    insert_entry(tree, EntryKey{1, 0, 0, "smaller", "", ""}, 3);  // goes right
    EXPECT_EQ(post_order(tree), (std::vector<std::uint32_t>{1, 2, 0}));
}

// Keys in ascending order make a chain of left children as long as the
// input; neither building nor walking it may recurse per level.
TEST(AggregationTree, CopesWithAChainOfAMillionEntries)
{
    AggregationTree tree;
    const std::uint32_t count = 1000000;
    std::vector<std::string> labels;
    for (std::uint32_t i = 0; i < count; ++i)
        labels.push_back(std::to_string(i));
    for (std::uint32_t i = 0; i < count; ++i) {
        EntryKey key{static_cast<std::int16_t>(i >> 16), static_cast<std::int16_t>((i >> 8) & 0xFF),
                     static_cast<std::int16_t>(i & 0xFF), labels[i], "", ""};
        insert_entry(tree, key, 1.0f);
    }
    std::vector<std::uint32_t> order = post_order(tree);
    ASSERT_EQ(order.size(), count);
    EXPECT_EQ(order.front(), count - 1);
    EXPECT_EQ(order.back(), 0u);
}
