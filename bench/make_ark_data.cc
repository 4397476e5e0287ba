// Writes large synthetic data files for the benchmarks: a budget file with
// realistic repetition, or with every item distinct in a chosen order, and
// a portfolio file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "aggregation_tree.h"

namespace {

const char T = '\x1E';

struct Key {
    std::string label, class_text, title;
};


EntryKey entry_key(const Key& key)
{
    return EntryKey{running_sum_hash(key.label), running_sum_hash(key.class_text), running_sum_hash(key.title),
                    key.label, key.class_text, key.title};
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

// Fields 0 to 11 of a record: a date, the title, and then either mostly
// empty fields (sparse) or short descriptive texts (filled), and now and
// then a memo in field 9 that runs over several lines.
std::string record_head(const std::string& title, bool filled, std::mt19937& random)
{
    static const char* const words[] = {"Corner Grocery", "check 1042", "standing order",
                                        "Household", "paid in cash", "see receipt", "quarterly"};
    std::string head = "1996-0" + std::to_string(1 + random() % 9) + "-1" + std::to_string(random() % 10) + T;
    head += title + T;
    for (int field = 2; field <= 8; ++field) {
        bool text = filled ? random() % 3 != 0 : random() % 3 == 0;
        head += std::string(text ? (filled ? words[random() % 7] : "ok") : "") + T;
    }
    head += std::string(random() % 8 ? (filled ? "memo: regular payment" : "memo")
                                     : "memo line one\r\nline two\r\nline three") + T;
    head += std::string("acct") + T + "x" + T;
    return head;
}

std::string item(const Key& key, std::mt19937& random)
{
    return amount_text(random) + T + key.class_text + T + "n" + T + key.label + T;
}

// Items drawn at random from titles x labels x classes, one to six per record.
void write_repeating(std::ofstream& out, long items, long titles, long labels, long classes,
                     bool filled)
{
    std::mt19937 random(1996);
    out << "\r\n";
    for (long written = 0; written < items;) {
        std::string title = "Account " + std::to_string(random() % titles);
        std::string record = record_head(title, filled, random);
        for (long k = 1 + random() % 6; k > 0 && written < items; --k, ++written) {
            Key key{"Label " + std::to_string(random() % labels),
                    "Class " + std::to_string(random() % classes), title};
            record += item(key, random);
        }
        out << record << (random() % 20 ? "\r\n" : "\r\x01");
    }
}

// Every item distinct, one per record, in tree key order or shuffled.
void write_distinct(std::ofstream& out, long items, bool sorted)
{
    std::mt19937 random(1996);
    std::vector<Key> keys;
    for (long i = 0; i < items; ++i)
        keys.push_back(Key{"Item " + std::to_string(i), "Class", "Account"});
    if (sorted)
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return compare_keys(entry_key(a), entry_key(b)) < 0;
        });
    else
        std::shuffle(keys.begin(), keys.end(), random);
    out << "\r\n";
    for (const Key& key : keys)
        out << record_head(key.title, false, random) << item(key, random) << "\r\n";
}

void write_portfolio(std::ofstream& out, long records)
{
    std::mt19937 random(1996);
    out << "\r\n";
    for (long i = 0; i < records; ++i) {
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
        for (const std::string& field : fields)
            out << field << T;
        out << (random() % 20 ? "\r\n" : "\r\x01");
    }
}

int usage()
{
    std::cerr << "usage: make_ark_data FILE budget|budget-sparse ITEMS TITLES LABELS CLASSES\n"
                 "       make_ark_data FILE distinct ITEMS sorted|random\n"
                 "       make_ark_data FILE portfolio RECORDS\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    std::ofstream out(argv[1], std::ios::binary);
    std::string kind = argv[2];
    long count = std::atol(argv[3]);
    if ((kind == "budget" || kind == "budget-sparse") && argc == 7)
        write_repeating(out, count, std::atol(argv[4]), std::atol(argv[5]), std::atol(argv[6]),
                        kind == "budget");
    else if (kind == "distinct" && argc == 5)
        write_distinct(out, count, std::string(argv[4]) == "sorted");
    else if (kind == "portfolio" && argc == 4)
        write_portfolio(out, count);
    else
        return usage();
    out.close();
    return out ? 0 : 1;
}
