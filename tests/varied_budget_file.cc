// Budget files of every kind of record the scanner tells apart, with the
// places where a file is hardest to cut put on chosen offsets.
#include "varied_budget_file.h"

#include <random>
#include <vector>

#include "fixtures.h"

namespace {

// A record with its line break and the next record's mark, and the offset
// in it at which a cut lies.
struct CutRecord {
    std::string bytes;
    std::size_t at;
};

std::size_t after(const std::string& bytes, const std::string& piece, std::size_t into)
{
    return bytes.find(piece) + into;
}

CutRecord cut_record(Cut cut)
{
    const std::vector<Item> items{{"2.50", "c", "lab"}, {"1", "d", "Rent"}};
    std::string plain = budget_record("Cut", items);
    switch (cut) {
    case Cut::FIELD9_CR_LF:
    case Cut::FIELD9_LF: {
        std::string bytes = budget_record("Nine", items, "a\r\nb\r\n\r\nc") + "\r\n";
        return {bytes, after(bytes, "a\r\n", cut == Cut::FIELD9_CR_LF ? 1 : 2)};
    }
    case Cut::FIELD9_CR_01: {
        std::string bytes = budget_record("Nine", items, "x\r\x01y\r\nz") + "\r\n";
        return {bytes, after(bytes, "x\r\x01", 2)};
    }
    case Cut::TEXT: {
        std::string bytes = budget_record("Long", {{"3", "c", "A label as wide as it may"}}) + "\r\n";
        return {bytes, after(bytes, "A label", 12)};
    }
    case Cut::AMOUNT: {
        std::string bytes = budget_record("Sum", {{"12,345.67", "c", "lab"}}) + "\r\n";
        return {bytes, after(bytes, "12,345.67", 4)};
    }
    case Cut::CR_IN_AMOUNT: {
        std::string bytes = budget_record("Sum", {{"7\r5.25", "c", "lab"}}) + "\r\n";
        return {bytes, after(bytes, "7\r", 1)};
    }
    case Cut::RECORD_CR_LF: return {plain + "\r\n", plain.size()};
    case Cut::RECORD_LF: return {plain + "\r\n", plain.size() + 1};
    case Cut::RECORD_CR_01: return {plain + "\r\x01", plain.size()};
    case Cut::RECORD_01: return {plain + "\r\x01", plain.size() + 1};
    case Cut::REVIVAL: {
        // Follows an 0x01 mark: its title and first amount count again.
        std::string bytes = budget_record("Revived", {{"3\r1", "c", "lab"}, {"4", "c", "Food"}}) + "\r\n";
        return {bytes, after(bytes, "3\r", 1)};
    }
    case Cut::DECOY: {
        // Taken to start at the CR LF, the record would end at the LF in
        // its first class; in truth that LF stands where none may.
        std::string bytes = budget_record("Decoy", {{"1", "c\nd", "lab"}}, "q\r\nw") + "\r\n";
        return {bytes, after(bytes, "q\r\n", 1)};
    }
    case Cut::BAD_LINE: {
        std::string bytes = budget_record("Bad", {{"1", "c", "ab\ncd"}}) + "\r\n";
        return {bytes, after(bytes, "ab\n", 2)};
    }
    }
    return {plain + "\r\n", 0};
}

struct Maker {
    std::mt19937 random;
    std::size_t spacing;
    std::string bytes = "\r\n";

    std::size_t below(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); }
    bool one_in(std::size_t count) { return below(count) == 0; }
    bool excluded_next() const { return bytes.back() == '\x01'; }
};

template <std::size_t N>
std::string pick(Maker& maker, const char* const (&choices)[N])
{
    return choices[maker.below(N)];
}

std::string random_record(Maker& maker)
{
    static const char* const titles[] = {"Jan", "Feb", "Mar", "Home", "Car", "", "Trip 2", "Q4"};
    static const char* const amounts[] = {"1.00", "12,345.67", "-3.50", "0.10", ".25", "1,000", "7", "$4",
                                          "2.5.5", "", "99999999", "0.005"};
    static const char* const classes[] = {"A", "B", "Tax", "", "Misc"};
    static const char* const labels[] = {"Rent", "Food", "Power", "Not paid", "Nothing", "Notes", "Tax",
                                         "Gift", "Not", ""};
    static const char* const notes[] = {"", "", "", "note", "a\r\nb", "x\r\x01y", "\n\n", "\r"};
    std::vector<Item> items;
    for (std::size_t i = 0, count = 1 + maker.below(6); i < count; ++i)
        items.push_back({pick(maker, amounts), pick(maker, classes), pick(maker, labels)});
    std::string note = pick(maker, notes);
    if (maker.spacing >= (1u << 20) && maker.one_in(200)) {
        // Texts longer than a read block, which never count.
        note = std::string(35000, 'n') + "\r\n" + std::string(35000, 'n');
        items.back().label = "Not" + std::string(70000, 'N');
    }
    if (maker.one_in(30))
        items[0].amount.insert(items[0].amount.size() / 2, "\r");
    if (maker.excluded_next() && maker.one_in(3))
        items[0].amount = "5\r" + items[0].amount;  // ends the exclusion
    return budget_record(pick(maker, titles), items, note) + (maker.one_in(10) ? "\r\x01" : "\r\n");
}

// A record of exactly `size` bytes, padded in field 9, its mark LF or 0x01.
std::string filler(std::size_t size, char mark)
{
    std::string bare = budget_record("F", {{"1", "c", "fill"}});
    return budget_record("F", {{"1", "c", "fill"}}, std::string(size - bare.size() - 2, 'f')) + '\r' + mark;
}

std::size_t filler_least()
{
    return budget_record("F", {{"1", "c", "fill"}}).size() + 2;
}

// Random records up to `end`, the last one a filler that ends exactly there.
void fill_to(Maker& maker, std::size_t end, char mark)
{
    for (;;) {
        std::string record = random_record(maker);
        if (maker.bytes.size() + record.size() + filler_least() > end)
            break;
        maker.bytes += record;
    }
    maker.bytes += filler(end - maker.bytes.size(), mark);
}

}  // namespace

std::string varied_budget_file(unsigned seed, std::size_t size, std::size_t spacing,
                               const std::map<std::size_t, Cut>& placed)
{
    Maker maker{std::mt19937(seed), spacing};
    std::size_t sound = 0;
    for (std::size_t multiple = 1; multiple * spacing < size; ++multiple) {
        Cut cut = static_cast<Cut>(sound % static_cast<std::size_t>(Cut::DECOY));
        if (auto chosen = placed.find(multiple); chosen != placed.end())
            cut = chosen->second;
        else
            ++sound;
        CutRecord record = cut_record(cut);
        std::size_t start = multiple * spacing - record.at;
        if (start < maker.bytes.size() + filler_least())
            continue;  // the record before reaches too far
        fill_to(maker, start, cut == Cut::REVIVAL ? '\x01' : '\n');
        maker.bytes += record.bytes;
    }
    fill_to(maker, size, '\n');
    return maker.bytes;
}
