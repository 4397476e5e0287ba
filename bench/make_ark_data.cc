// make_ark_data: writes a data directory of synthetic files for benchmarks
// and tests: "budget.ark", "bud2.ark", "portfol.ark" and "port2.ark", each of
// about the requested size, with the repetition of real files (a few
// thousand distinct budget keys, recurring portfolio symbols).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "aggregation_tree.h"

namespace {

const char T = '\x1E';

const char* const USAGE =
    "usage: make_ark_data [options] DIRECTORY\n"
    "Writes budget.ark, bud2.ark, portfol.ark and port2.ark into DIRECTORY.\n"
    "\n"
    "  --size BYTES      about how large each file is (default 1000000)\n"
    "  --keys N          distinct budget keys to draw items from (default 5000)\n"
    "  --sparse          leave most descriptive budget fields empty\n"
    "  --distinct ORDER  make every budget item distinct instead, in the report's\n"
    "                    key order (sorted) or shuffled (random)\n"
    "  --help            show this text\n";

struct Options {
    std::string directory;
    long long size = 1000000;
    long keys = 5000;
    bool sparse = false;
    std::string distinct;  // empty, "sorted" or "random"
};

struct Key {
    std::string label, class_text, title;
};

constexpr long TITLES = 50;
constexpr long CLASSES = 5;

// Key j of the pool: its title, class and label follow from j, so that the
// keys of one title can be drawn for one record.
Key pool_key(long j)
{
    return Key{"Label " + std::to_string(j / (TITLES * CLASSES)),
               "Class " + std::to_string(j / TITLES % CLASSES), "Account " + std::to_string(j % TITLES)};
}

// An amount such as 1,234.56 or -12.30.
std::string amount_text(std::mt19937& random)
{
    unsigned cents = random() % 500000;
    unsigned whole = cents / 100;
    const char* sign = random() % 10 ? "" : "-";
    char text[32];
    if (whole >= 1000)
        std::snprintf(text, sizeof text, "%s%u,%03u.%02u", sign, whole / 1000, whole % 1000, cents % 100);
    else
        std::snprintf(text, sizeof text, "%s%u.%02u", sign, whole, cents % 100);
    return text;
}

// Fields 0 to 11 of a budget record: a date, the title, descriptive texts
// (mostly empty when sparse), now and then a memo in field 9 over three lines.
std::string record_head(const std::string& title, bool sparse, std::mt19937& random)
{
    static const char* const words[] = {"Corner Grocery", "check 1042", "standing order",
                                        "Household", "paid in cash", "see receipt", "quarterly"};
    std::string head = "1996-0" + std::to_string(1 + random() % 9) + "-1" + std::to_string(random() % 10) + T;
    head += title + T;
    for (int field = 2; field <= 8; ++field) {
        bool text = sparse ? random() % 3 == 0 : random() % 3 != 0;
        head += std::string(text ? (sparse ? "ok" : words[random() % 7]) : "") + T;
    }
    head += std::string(random() % 8 ? (sparse ? "memo" : "memo: regular payment")
                                     : "memo line one\r\nline two\r\nline three") + T;
    head += std::string("acct") + T + "x" + T;
    return head;
}

std::string item(const Key& key, std::mt19937& random)
{
    return amount_text(random) + T + key.class_text + T + "n" + T + key.label + T;
}

// Records of one to six items drawn from the key pool; one in twenty is
// excluded by its 0x01 mark.
void write_budget(std::ofstream& out, const Options& options, std::mt19937& random)
{
    long keys = std::max(options.keys, TITLES);
    long long written = 2;
    out << "\r\n";
    while (written < options.size) {
        long title = random() % TITLES;
        std::string record = record_head(pool_key(title).title, options.sparse, random);
        for (long k = 1 + random() % 6; k > 0; --k)
            record += item(pool_key(title + TITLES * (random() % (keys / TITLES))), random);
        record += random() % 20 ? "\r\n" : "\r\x01";
        out << record;
        written += static_cast<long long>(record.size());
    }
}

EntryKey entry_key(const Key& key)
{
    return EntryKey{running_sum_hash(key.label), running_sum_hash(key.class_text),
                    running_sum_hash(key.title), key.label, key.class_text, key.title};
}

// Every item distinct, one per record, in the report's key order or shuffled.
void write_distinct(std::ofstream& out, const Options& options, std::mt19937& random)
{
    std::vector<Key> keys;
    long long planned = 2;
    for (long i = 0; planned < options.size; ++i) {
        keys.push_back(Key{"Item " + std::to_string(i), "Class", "Account"});
        planned += 60;  // about one record
    }
    if (options.distinct == "sorted") {
        std::vector<std::pair<EntryKey, const Key*>> order;
        for (const Key& key : keys)
            order.emplace_back(entry_key(key), &key);
        std::sort(order.begin(), order.end(),
                  [](const auto& a, const auto& b) { return compare_keys(a.first, b.first) < 0; });
        std::vector<Key> sorted;
        for (const auto& [entry, key] : order)
            sorted.push_back(*key);
        keys = std::move(sorted);
    } else {
        std::shuffle(keys.begin(), keys.end(), random);
    }
    out << "\r\n";
    for (const Key& key : keys)
        out << record_head(key.title, true, random) << item(key, random) << "\r\n";
}

// Portfolio records of 23 fields; one in ten is held (field 13 "Held") and
// one in twenty excluded by its 0x01 mark.
void write_portfolio(std::ofstream& out, const Options& options, std::mt19937& random)
{
    long long written = 2;
    out << "\r\n";
    for (long i = 0; written < options.size; ++i) {
        std::string fields[23];
        fields[0] = "SYM" + std::to_string(i % 9000);
        fields[2] = "Company " + std::to_string(i % 777);
        fields[3] = "19960412";
        fields[4] = std::to_string(random() % 1000);
        fields[5] = amount_text(random);
        fields[13] = random() % 10 ? "Open" : "Held";
        fields[14] = "US";
        fields[17] = amount_text(random);
        fields[18] = amount_text(random);
        fields[19] = "19961231";
        std::string record;
        for (const std::string& field : fields)
            record += field + T;
        record += random() % 20 ? "\r\n" : "\r\x01";
        out << record;
        written += static_cast<long long>(record.size());
    }
}

bool write_file(const Options& options, const char* name, unsigned seed,
                void (*write)(std::ofstream&, const Options&, std::mt19937&))
{
    std::ofstream out(options.directory + "/" + name, std::ios::binary);
    std::mt19937 random(seed);
    write(out, options, random);
    out.close();
    return static_cast<bool>(out);
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        bool has_value = i + 1 < argc;
        if (word == "--size" && has_value)
            options.size = std::atoll(argv[++i]);
        else if (word == "--keys" && has_value)
            options.keys = std::atol(argv[++i]);
        else if (word == "--sparse")
            options.sparse = true;
        else if (word == "--distinct" && has_value)
            options.distinct = argv[++i];
        else if (word.starts_with("-") || !options.directory.empty())
            return false;
        else
            options.directory = word;
    }
    bool order_known = options.distinct.empty() || options.distinct == "sorted"
        || options.distinct == "random";
    return !options.directory.empty() && order_known && options.size > 0 && options.keys > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << USAGE;
        return 0;
    }
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << USAGE;
        return 2;
    }
    auto budget = options.distinct.empty() ? write_budget : write_distinct;
    bool written = write_file(options, "budget.ark", 1996, budget)
        && write_file(options, "bud2.ark", 1997, budget)
        && write_file(options, "portfol.ark", 1998, write_portfolio)
        && write_file(options, "port2.ark", 1999, write_portfolio);
    if (!written)
        std::cerr << "make_ark_data: cannot write into " << options.directory << "\n";
    return written ? 0 : 1;
}
