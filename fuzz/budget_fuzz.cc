// Fuzz target: the whole budget pipeline (header check, scanner, tree,
// report) on arbitrary bytes for "budget.ark" and "bud2.ark".
//
// The input is laid out as RunInput describes.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "aggregation_tree.h"
#include "budget_scanner.h"
#include "harness.h"
#include "output_file.h"
#include "parallel_scan.h"
#include "report_writer.h"
#include "run_files.h"
#include "run_io.h"

namespace {

// How the data files are read: in blocks of the usual size, or in tiny
// blocks, so that block boundaries cut texts everywhere, from a file that
// can be read again or, as from a pipe, one that cannot; or in chunks of a
// few bytes, several threads at once, so that chunk boundaries fall
// everywhere too.
struct Reading {
    std::size_t block_size;  // 0: the usual size
    bool rereadable;
    unsigned threads = 0;    // 0: one scan from the start
    std::uint64_t chunk_bytes = 0;
};

void scan_as(OpenFile& open, const Reading& reading, AggregationTree& tree)
{
    InputFile& file = open.file;
    if (reading.block_size != 0)
        set_block_size(file, reading.block_size);
    file.rereadable = file.rereadable && reading.rereadable;
    bool excluded = check_header(file);
    if (reading.threads == 0)
        scan_budget_file(file, excluded, tree);
    else
        scan_budget_in_chunks(file, excluded, tree, *stored_file_size(file.handle), reading.threads,
                              reading.chunk_bytes);
}

ExitStatus run_budget(std::string_view primary, std::string_view secondary, bool with_secondary,
                      const Reading& reading)
{
    std::string primary_path = data_file("budget.ark", primary);
    std::string secondary_path = data_file("bud2.ark", secondary);
    open_fuzz_output();
    try {
        OpenFile first(primary_path);
        AggregationTree tree;
        scan_as(first, reading, tree);
        if (with_secondary) {
            OpenFile second(secondary_path);
            scan_as(second, reading, tree);
        }
        DataVolume volume = run_io.open_volume(primary_path);
        write_report(tree, volume);
    } catch (const RunFailure& failure) {
        close_output_file();
        return failure.status;
    }
    return finish_run();
}

// A report line: 70 bytes of texts, then the amount (at least 13 bytes,
// spaces, an optional minus, digits, a point and two digits, or 39
// asterisks).
bool is_report_line(std::string_view line)
{
    if (line.size() < 70 + 13 || line.substr(0, 70).find_first_of("\r\n") != std::string_view::npos)
        return false;
    std::string_view amount = line.substr(70);
    if (amount == std::string_view("***************************************"))
        return true;
    amount.remove_prefix(std::min(amount.find_first_not_of(' '), amount.size()));
    if (amount.starts_with('-'))
        amount.remove_prefix(1);
    std::size_t point = amount.find('.');
    if (point == 0 || point == std::string_view::npos || amount.size() != point + 3)
        return false;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return std::all_of(amount.begin(), amount.begin() + point, digit)
        && std::all_of(amount.begin() + point + 1, amount.end(), digit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunInput input;
    if (!start_fuzz_run(data, size, input))
        return 0;
    ExitStatus status = run_budget(input.primary, input.secondary, input.with_secondary, {0, true});
    const std::string output = captured_output();
    // Texts that cannot count are not kept past a block boundary and are read
    // again if they count after all, and chunks are scanned from where a
    // record likely starts: none of it changes a byte of the result.
    for (Reading reading : {Reading{3, true}, Reading{3, false}, Reading{0, true, 3, 16}, Reading{0, true, 2, 97}}) {
        start_fuzz_run(data, size, input);
        ExitStatus again = run_budget(input.primary, input.secondary, input.with_secondary, reading);
        require(again == status && captured_output() == output, "another reading gives another result");
    }

    require(status == EXIT_OK || status == EXIT_BAD_HEADER || status == EXIT_BAD_LINE
                || status == EXIT_TEXT_TOO_LONG || status == EXIT_DISK_FULL,
            "a status the budget pipeline cannot give");
    // The guard is asked only while the report is written, where a refusal
    // ends the run with 13 unless a text that is too wide ends it first.
    if (guard_refused())
        require(status == EXIT_DISK_FULL || status == EXIT_TEXT_TOO_LONG, "a refusal not reported");
    else
        require(status != EXIT_DISK_FULL, "status 13 without a refusal");
    if (status == EXIT_BAD_HEADER || status == EXIT_BAD_LINE)
        require(output.empty(), "output before the report");
    // Every line is a report line; after status 12 the last piece is the
    // text that was too wide.
    std::size_t start = 0;
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2)
        require(is_report_line(std::string_view(output).substr(start, end - start)), "a malformed report line");
    if (status == EXIT_TEXT_TOO_LONG)
        require(start < output.size(), "status 12 without the wide text");
    else
        require(start == output.size(), "a report that does not end with CR LF");
    remove_scratch();
    return 0;
}
