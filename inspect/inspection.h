// What ark_inspect gathers while a program's own steps run on a data
// directory: for each data file read, what its records and items came to,
// and the findings to explain, each at its byte offset in its file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "findings.h"
#include "input_file.h"

// The programs whose steps ark_inspect runs.
inline constexpr std::string_view BUDGET_PROGRAM = "budget_summary";
inline constexpr std::string_view PORTFOLIO_PROGRAM = "portfolio_list";

// One data file as the run read it.
struct InspectedFile {
    std::string path;
    const InputFile* input = nullptr;
    std::uint64_t size = 0;
    std::uint64_t records_begun = 0;    // budget files: records begun, the current one included
    std::uint64_t records_ended = 0;    // portfolio files: records ended, by a CR or the file's end
    std::uint64_t excluded_records = 0;
    std::uint64_t record_offset = 0;    // where the current record's mark stands
    // Budget files
    std::uint64_t items_counted = 0;
    std::uint64_t items_excluded = 0;
    std::uint64_t items_not = 0;
    int last_byte = -1;                 // the last byte read so far; -1 before any
    // Portfolio files
    std::uint64_t listed = 0;
    std::uint64_t held = 0;
    std::uint64_t carriage_returns = 0;
    std::uint64_t line_feeds = 0;
    std::uint64_t lone_line_feeds = 0;  // LF with no CR before it
    std::uint64_t doubled_crs = 0;      // CR CR LF
    std::uint64_t first_doubled_cr = 0; // where the first one stands
    unsigned char last_bytes[2] = {};   // the two bytes before the current one
    std::uint64_t offset = 0;           // of the byte the lister takes
    bool ended = false;                 // the lister has met the end of the file
    bool record_open = false;           // a record has begun and not ended
    bool record_excluded = false;       // a budget record marked 0x01
    bool runs_on = false;               // the current record went past a CR
    bool extra_fields = false;          // the current record has fields beyond its last
    bool record_bytes = false;          // the current record has a byte other than a line break
    bool leading_bytes = false;         // bytes stand before the file's first CR
    std::string column_bytes = {};      // the current record's column bytes outside printable ASCII
    // Both
    std::uint64_t text_bytes_outside_ascii = 0;
    std::uint64_t high_bytes[128] = {};  // how often each byte from 0x80 stands in a text
    std::uint64_t utf8_characters = 0;   // UTF-8 characters of two bytes or more among the texts
    std::uint64_t stray_high_bytes = 0;  // bytes from 0x80 of the texts that are part of none
};

// Where an entry of the report was first read.
struct FirstItem {
    std::uint64_t offset;        // of its amount field, in its file
    std::uint64_t record;        // the number of its record in that file
    std::uint32_t amount_field;  // the field number of its amount
    std::uint8_t file;
};

struct ReportTexts {
    std::string label, class_text, title;
};

// What the budget report came to, line by line.
struct ReportWatch {
    std::uint64_t lines = 0;
    std::vector<FirstItem> first_items;  // of each entry, in order of entries
    std::uint32_t entry = 0;             // of the line being put together
};

// What a check gathers of one run: the files read, the findings, and what
// the report came to.
struct Inspection {
    std::string prefix;            // the run's first argument
    // What kind of file the output is, when it is one that may refuse
    // writes (a device, a named pipe, a file of a pseudo file system).
    std::string refusing_output;
    // The primary data file, then the secondary one, named before the run
    // opens either; the run reads them in that order.
    std::vector<InspectedFile> files;
    std::size_t current = 0;       // the file being read
    std::size_t begun = 0;         // how many files the run has begun to read
    Findings findings;
    ReportWatch report;
};

// The run begins to read its next data file.
InspectedFile& begin_file(Inspection& inspection, const InputFile& input);

// The file being read: the last one the run began.
InspectedFile& current_file(Inspection& inspection);


// Printable ASCII: the bytes a text shows the same in every code page.
inline bool is_printable_ascii(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F;
}

// Counts a text's bytes outside printable ASCII into the file's tally.
void tally_text_bytes(InspectedFile& file, std::string_view text);

// "1 record", "2 records".
std::string count_of(std::uint64_t count, std::string_view thing);

// The command that writes a mended copy of the data directory.
std::string repair_command(const std::string& prefix);

// The command that gives a file of the directory another name.
std::string rename_command(const std::string& from, const std::string& to);

// The command that removes a file.
std::string remove_command(const std::string& path);

// The text in double quotes, for a message: bytes outside printable ASCII
// and the quote as C escapes. A backslash stands as it is, as it does in a
// Windows path.
std::string quoted(std::string_view text);

// A data file's text for a message, quoted: a long one only as far as a
// reader takes it in, cut after its first 200 bytes with "..." after it
// (a label of 150 MB would otherwise be a message of as much).
std::string quoted_text(std::string_view text);
