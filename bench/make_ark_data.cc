// make_ark_data: writes a data directory of synthetic files for benchmarks
// and tests: "budget.ark", "bud2.ark", "portfol.ark" and "port2.ark", each of
// about the requested size, with the repetition of real files (a few
// thousand distinct budget keys, recurring portfolio symbols).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "aggregation_tree.h"
#include "parallel_scan.h"

namespace {

const char T = '\x1E';

const char* const USAGE =
    "usage: make_ark_data [options] DIRECTORY\n"
    "Writes budget.ark, bud2.ark, portfol.ark and port2.ark into DIRECTORY,\n"
    "which is made, with its parents, when it does not exist:\n"
    "  budget.ark, bud2.ark   budget records of one to six items each, drawn\n"
    "                         from a pool of distinct keys; one record in twenty\n"
    "                         excluded by its 0x01 mark, one in eight with a\n"
    "                         field 9 over three lines\n"
    "  portfol.ark, port2.ark portfolio records of 23 fields; one in ten held\n"
    "                         (field 13 \"Held\"), one in twenty excluded\n"
    "\n"
    "  --size BYTES      about how large each file is (default 1000000)\n"
    "  --keys N          distinct budget keys to draw items from (default 5000)\n"
    "  --sparse          leave most descriptive budget fields empty\n"
    "  --new-keys N      give one budget item in N a key of its own instead, never\n"
    "                    drawn again: the scan's trees grow all through the file\n"
    "  --distinct ORDER  make every budget item distinct instead, in the report's\n"
    "                    key order (sorted) or shuffled (random)\n"
    "  --flood KIND      make every budget item distinct, one per minimal record,\n"
    "                    with a 16-byte label crafted to defeat a hash table:\n"
    "                    digest (all share one digest of the table's former,\n"
    "                    unseeded hash), hashes (all share the three running-sum\n"
    "                    hashes and the lengths), or random (random labels of the\n"
    "                    same shape, to compare with)\n"
    "  --memo N          one record whose field 9 fills the file, with a CR LF\n"
    "                    every N bytes: every CR looks like a record's end\n"
    "  --memo-runs N     the records above, and 1 KiB before every multiple of\n"
    "                    the threads' chunk size a record whose field 9 holds a\n"
    "                    CR LF every N bytes for 160 KiB\n"
    "  --empty           empty records alone: CR LF over and over\n"
    "  --help            show this text\n";

struct Options {
    std::string directory;
    long long size = 1000000;
    long keys = 5000;
    bool sparse = false;
    long new_keys = 0;     // --new-keys: one item in so many has a key of its own
    std::string distinct;  // empty, "sorted" or "random"
    std::string flood;     // empty, "digest", "hashes" or "random"
    long memo = 0;         // --memo: a line break in field 9 every so many bytes
    long memo_runs = 0;    // --memo-runs: the same near every chunk boundary
    bool empty = false;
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

// A field 9 of about `size` bytes with a CR LF every `every` bytes.
std::string memo_lines(long long size, long every)
{
    std::string line = std::string(static_cast<std::size_t>(every - 2), 'm') + "\r\n";
    std::string memo;
    memo.reserve(static_cast<std::size_t>(size) + line.size());
    while (static_cast<long long>(memo.size()) < size)
        memo += line;
    return memo;
}

// A record of one item whose field 9 is the memo.
std::string memo_record(const std::string& memo)
{
    std::string record = "1996-01-01";
    record += T;
    record += "Memo";
    record.append(8, T);
    for (const std::string& field : {memo, std::string("acct"), std::string("x"), std::string("12.50"),
                                     std::string("Class 0"), std::string("n"), std::string("Label 0")})
        record += field + T;
    return record + "\r\n";
}

// Records of one to six items drawn from the key pool, or given a key of
// their own; one in twenty is excluded by its 0x01 mark.
void write_budget(std::ofstream& out, const Options& options, std::mt19937& random)
{
    long keys = std::max(options.keys, TITLES);
    long long own_keys = 0;
    long long written = 2;
    long long next_boundary = static_cast<long long>(CHUNK_BYTES) - 1024;
    out << "\r\n";
    while (written < options.size) {
        if (options.memo_runs > 0 && written >= next_boundary) {
            std::string record = memo_record(memo_lines(160 * 1024, options.memo_runs));
            out << record;
            written += static_cast<long long>(record.size());
            next_boundary += static_cast<long long>(CHUNK_BYTES);
            continue;
        }
        long title = random() % TITLES;
        std::string record = record_head(pool_key(title).title, options.sparse, random);
        for (long k = 1 + random() % 6; k > 0; --k) {
            Key key = pool_key(title + TITLES * (random() % (keys / TITLES)));
            if (options.new_keys > 0 && random() % options.new_keys == 0)
                key.label = "Own " + std::to_string(own_keys++);
            record += item(key, random);
        }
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

// The digest by which the table once placed keys, with no seed: the packed
// running-sum hashes, then each text folded in eight bytes at a time. For a
// 16-byte label and empty class and title, the state after the label's two
// words decides the digest, and any state can be reached by choosing the
// second word.
const std::uint64_t GOLDEN = 0x9E3779B97F4A7C15;

std::uint64_t former_mix(std::uint64_t digest, std::uint64_t word)
{
    digest = (digest ^ word) * GOLDEN;
    return digest ^ (digest >> 32);
}

// The inverse of multiplying by an odd number, modulo 2^64 (Newton's method).
std::uint64_t inverse_of(std::uint64_t odd)
{
    std::uint64_t inverse = odd;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

// Any byte but the structural ones and zero may stand in a label.
bool plain_label_byte(unsigned char byte)
{
    return byte != 0 && byte != 0x1E && byte != '\r' && byte != '\n' && byte != 0x01;
}

// Eight random lower-case letters.
std::uint64_t letters(std::mt19937_64& random)
{
    std::uint64_t bits = random(), word = 0;
    for (int i = 0; i < 8; ++i, bits >>= 8)
        word |= static_cast<std::uint64_t>('a' + (bits & 0xFF) % 26) << (8 * i);
    return word;
}

// A 16-byte label of plain bytes whose running-sum hash is `hash` (any, for
// a negative one). With `state`, its second word is chosen so that folding
// both words from the hash gives that state; otherwise its last byte is.
std::string crafted_label(std::int16_t hash, const std::uint64_t* state, std::mt19937_64& random)
{
    static const std::uint64_t before_multiply = inverse_of(GOLDEN);
    unsigned char bytes[16];
    for (;;) {
        std::uint64_t first = letters(random), second = letters(random);
        if (state) {
            std::uint64_t after_first = former_mix(static_cast<std::uint64_t>(hash) << 16, first);
            // Undo the shift-and-xor (its own inverse), then the multiplication.
            second = after_first ^ (*state ^ (*state >> 32)) * before_multiply;
        }
        std::memcpy(bytes, &first, 8);
        std::memcpy(bytes + 8, &second, 8);
        std::string label(reinterpret_cast<const char*>(bytes), 16);
        if (!state && hash >= 0) {
            // The last byte that brings the hash to the one wanted.
            std::int16_t rest = running_sum_hash(label.substr(0, 15));
            unsigned sum = 0;
            for (int i = 0; i < 15; ++i)
                sum += bytes[i];
            label[15] = static_cast<char>(((hash ^ rest) - sum) & 0xFF);
        }
        bool plain = std::all_of(label.begin(), label.end(),
                                 [](char c) { return plain_label_byte(static_cast<unsigned char>(c)); });
        if (plain && !label.starts_with("Not") && (hash < 0 || running_sum_hash(label) == hash))
            return label;
    }
}

// One item per record, fields 0 to 11 empty, amount 1, the crafted label.
void write_flood(std::ofstream& out, const Options& options, std::mt19937& seed_source)
{
    std::mt19937_64 random(seed_source());
    const std::uint64_t state = 0x0123456789ABCDEF;
    const std::int16_t hash = options.flood == "random" ? std::int16_t{-1} : std::int16_t{77};
    const std::string head(12, T);
    out << "\r\n";
    for (long long written = 2; written < options.size;) {
        std::string label = crafted_label(hash, options.flood == "digest" ? &state : nullptr, random);
        std::string record = head + "1" + T + T + T + label + T + "\r\n";
        out << record;
        written += static_cast<long long>(record.size());
    }
}

// One record whose field 9 takes up the file.
void write_memo(std::ofstream& out, const Options& options, std::mt19937&)
{
    out << "\r\n" << memo_record(memo_lines(std::max(options.size - 80, 2LL), options.memo));
}

// Nothing but empty records.
void write_empty(std::ofstream& out, const Options& options, std::mt19937&)
{
    std::string lines;
    for (long long written = 0; written < options.size; written += 2)
        lines += "\r\n";
    out << lines;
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
        else if (word == "--new-keys" && has_value)
            options.new_keys = std::atol(argv[++i]);
        else if (word == "--distinct" && has_value)
            options.distinct = argv[++i];
        else if (word == "--flood" && has_value)
            options.flood = argv[++i];
        else if (word == "--memo" && has_value)
            options.memo = std::atol(argv[++i]);
        else if (word == "--memo-runs" && has_value)
            options.memo_runs = std::atol(argv[++i]);
        else if (word == "--empty")
            options.empty = true;
        else if (word.starts_with("-") || !options.directory.empty())
            return false;
        else
            options.directory = word;
    }
    bool order_known = options.distinct.empty() || options.distinct == "sorted"
        || options.distinct == "random";
    bool flood_known = options.flood.empty() || options.flood == "digest"
        || options.flood == "hashes" || options.flood == "random";
    return !options.directory.empty() && order_known && flood_known && options.size > 0
        && options.keys > 0 && options.new_keys >= 0 && (options.memo == 0 || options.memo >= 2)
        && (options.memo_runs == 0 || options.memo_runs >= 2);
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
    std::error_code error;
    std::filesystem::create_directories(options.directory, error);
    if (error) {
        std::cerr << "make_ark_data: cannot make " << options.directory << ": " << error.message() << "\n";
        return 1;
    }
    auto budget = !options.flood.empty()      ? write_flood
                  : options.memo > 0          ? write_memo
                  : options.empty             ? write_empty
                  : !options.distinct.empty() ? write_distinct
                                              : write_budget;
    bool written = write_file(options, "budget.ark", 1996, budget)
        && write_file(options, "bud2.ark", 1997, budget)
        && write_file(options, "portfol.ark", 1998, write_portfolio)
        && write_file(options, "port2.ark", 1999, write_portfolio);
    if (!written)
        std::cerr << "make_ark_data: cannot write into " << options.directory << "\n";
    return written ? 0 : 1;
}
