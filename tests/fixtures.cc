// Building data-file bytes and expected output lines for the tests, and a
// scratch directory to put them in.
#include "fixtures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

// Turns field texts into the bytes of data files and into the output lines a test expects from
// them. budget_record and portfolio_record place texts by field number and hand them to fields,
// which ends each one with the byte 0x1E, the last included; report_line and listing_line set the
// same kind of values in columns through padded. ScratchDir holds the files of a test, written and
// read back in binary mode so that CR LF stays as it is on every system.
std::string fields(const std::vector<std::string>& texts)
{
    std::string bytes;
    for (const std::string& text : texts)
        bytes += text + '\x1E';
    return bytes;
}

std::string budget_record(const std::string& title, const std::vector<Item>& items,
                          const std::string& field9)
{
    // Twelve empty texts come first, so the items start at field 12: the second item has its
    // amount in field 16 and its label in field 19.
    std::vector<std::string> texts(12);
    texts[1] = title;
    texts[9] = field9;
    for (const Item& item : items) {
        texts.push_back(item.amount);
        texts.push_back(item.class_text);
        texts.push_back("");
        texts.push_back(item.label);
    }
    return fields(texts);
}

static std::string padded(std::string text, std::size_t width)
{
    // The larger of the two sizes keeps resize from cutting: a text longer than its column stays
    // whole and moves the later columns right.
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

std::string report_line(const std::string& label, const std::string& class_text,
                        const std::string& title, const std::string& amount)
{
    std::string column = amount;
    // Without this test the unsigned subtraction would wrap for an amount over 13 bytes. "2.00"
    // gets 9 spaces in front.
    if (column.size() < 13)
        column.insert(0, 13 - column.size(), ' ');
    // With no text over its width a line has 25 + 20 + 25 + 13 + 2 = 85 bytes.
    return padded(label, 25) + padded(class_text, 20) + padded(title, 25) + column + "\r\n";
}

std::string portfolio_record(const std::vector<std::pair<int, std::string>>& set)
{
    std::vector<std::string> texts(23);
    // Nothing checks the number, which must be 0 to 22; of two texts for one field the later
    // stands.
    for (const auto& [number, text] : set)
        texts[number] = text;
    return fields(texts);
}

std::string listing_line(const std::vector<std::pair<int, std::string>>& set)
{
    // Pairs of field number and column width, in output order; the widths add up to 100. A field
    // that is not here, such as 1, leaves no trace in the line.
    static constexpr std::array<std::pair<int, std::size_t>, 9> columns{
        {{0, 10}, {2, 12}, {3, 8}, {4, 15}, {5, 15}, {14, 2}, {17, 15}, {18, 15}, {19, 8}}};
    std::string line;
    for (const auto& [number, width] : columns) {
        std::string text;
        // Cutting here and padding below make each column exactly its width, whether the field is
        // given, too long or absent.
        for (const auto& [field, value] : set)
            if (field == number)
                text = value.substr(0, width);
        line += padded(text, width);
    }
    return line + "\r\n";
}

// A name nobody else holds: create_directory fails for one that exists.
ScratchDir::ScratchDir()
{
    // One generator serves all objects of a process, so successive directories draw different
    // names.
    static std::mt19937_64 names{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = std::filesystem::temp_directory_path() / ("ark-test-" + std::to_string(names()));
        if (std::filesystem::create_directory(path))
            return;
    }
    throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir()
{
    // A destructor must not throw, so both calls report into an error code that nobody reads.
    std::error_code ignored;
    // Gives the owner's rights back first, since a directory without them could not be emptied.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::prefix() const
{
    return path.string() + static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string ScratchDir::file(std::string_view name) const
{
    return (path / name).string();
}

void ScratchDir::write(std::string_view name, std::string_view bytes) const
{
    std::ofstream out(file(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write a fixture file");
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        // With no CR LF left, find gives npos and min brings it down to the size. For "a\r\nb" the
        // ends are 3 and 6; substr stops at the text's end and gives "b".
        std::size_t end = std::min(text.find("\r\n", start), text.size()) + 2;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string numbered_lines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    return lines;
}

std::string hex_of(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    // As unsigned char, a byte from 0x80 up stays positive and its upper half is a valid index.
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

std::string hex_dump(std::string_view bytes)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Two digits and the terminating zero; the cast below keeps high bytes from being
        // sign-extended to more digits.
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02x", static_cast<unsigned char>(bytes[i]));
        out << (i % 16 == 0 ? (i ? "\n" : "") : " ") << cell;
    }
    return out.str();
}

std::string empty_records(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "\r\n";
    return lines;
}
