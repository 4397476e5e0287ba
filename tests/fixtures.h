// Building data-file bytes and expected output lines for the tests, and a
// scratch directory to put them in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Each text followed by a field terminator.
std::string fields(const std::vector<std::string>& texts);

struct Item {
    std::string amount;
    std::string class_text;
    std::string label;
};

// A budget record: fields 0 to 11 (field 1 the title, field 9 as given),
// then four fields per item. No line break.
std::string budget_record(const std::string& title, const std::vector<Item>& items,
                          const std::string& field9 = "");

// CR LF over and over: empty records, or the lines of one field 9.
std::string empty_records(int count);

// The report line the writer gives for one entry.
std::string report_line(const std::string& label, const std::string& class_text,
                        const std::string& title, const std::string& amount);

// A portfolio record of 23 fields, all empty but the ones given by number.
std::string portfolio_record(const std::vector<std::pair<int, std::string>>& set);

// The listing line of 100 column bytes and CR LF.
std::string listing_line(const std::vector<std::pair<int, std::string>>& set);

// A fresh directory under the system's temporary directory, removed again
// when the object goes.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The directory as a data directory prefix, ending with the system's
    // path separator.
    std::string prefix() const;
    std::string file(std::string_view name) const;
    void write(std::string_view name, std::string_view bytes) const;
};

std::string read_file(const std::string& path);

// The lines of an output, each with its CR LF; a last piece without one
// stands on its own.
std::vector<std::string> lines_of(const std::string& text);

// Bytes shown as hex, for readable failure messages.
std::string hex_dump(std::string_view bytes);

// "line 0" to "line COUNT-1", each ended by CR LF: a text of many line
// breaks.
std::string numbered_lines(int count);

// Bytes as upper-case hex digits and nothing else, as databases give them.
std::string hex_of(std::string_view bytes);
