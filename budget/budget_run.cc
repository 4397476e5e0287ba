// One run of budget_summary, from its command line to its exit status.
#include "budget_run.h"

#include "budget_scanner.h"
#include "data_file.h"
#include "parallel_scan.h"
#include "report_writer.h"
#include "run_files.h"
#include "run_io.h"
#include "system.h"
#include "watch.h"

// A large stored file is scanned in chunks by several threads, unless
// memory is limited: threads take memory of their own, and leave some of
// the process's heap in pieces too small to serve it again, so that close
// to the limit they could end a run that one thread finishes. ark_inspect
// follows a single scan, so its watched steps read every file in one thread.
static void scan_file(InputFile& file, AggregationTree& tree)
{
    bool excluded = check_header(file);
    if constexpr (!WATCHED) {
        unsigned threads = scan_threads();
        std::optional<std::uint64_t> size = stored_file_size(file.handle);
        if (threads > 1 && size && *size >= THREADED_MIN_BYTES && !memory_limited())
            return scan_budget_in_chunks(file, excluded, tree, *size, threads);
    }
    scan_budget_file(file, excluded, tree);
}

ExitStatus summarize_budget(const std::vector<std::string>& words)
{
    Run run = start_run(words, BUDGET_FILE, BUDGET_SECOND_FILE);
    ClosedAtEnd primary_closed{[&run] { close_input_file(run.primary); }};

    AggregationTree tree;
    scan_file(run.primary, tree);
    InputFile secondary;
    ClosedAtEnd secondary_closed{[&secondary] { close_input_file(secondary); }};
    if (run.arguments.secondary) {
        open_secondary_file(secondary, run.secondary_path);
        scan_file(secondary, tree);
    }

    end_lookups(tree);
    DataVolume volume = run_io.open_volume(run.primary_path);
    ClosedAtEnd volume_closed{[&volume] { run_io.close_volume(volume); }};
    write_report(tree, volume);
    return finish_run();
}
