// Opening a run's files in the order both programs share, with the checks
// that keep the output from ever overwriting a data file.
#include "run_files.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "data_file.h"
#include "free_space.h"
#include "output_file.h"
#include "system.h"

// Every data file of the directory is protected, read by this run or not;
// one that does not exist yet cannot be overwritten.
static void open_run_output(const Run& run)
{
    std::vector<std::optional<FileIdentity>> data_files{run.primary.identity};
    for (std::string_view name : DATA_FILES)
        data_files.push_back(identity_of_path(data_path(run.arguments.prefix, name)));
    if (!open_output_file(run.arguments.output_path, data_files))
        fail(EXIT_NO_OUTPUT_FILE);
}

static std::terminate_handler runtime_terminate = nullptr;
static void (*end_without_memory)() = nullptr;

// A termination with memory to spare is a fault of the program, and aborts
// as the runtime would.
[[noreturn]] static void terminate_process()
{
    void* room = std::malloc(1024);
    if (!room)
        end_without_memory();
    std::free(room);
    runtime_terminate();
    std::abort();
}

void on_exhausted_memory(void (*end)())
{
    end_without_memory = end;
    runtime_terminate = std::set_terminate(terminate_process);
}

// A throw would need memory as well: the process ends here, its output
// flushed by the ordinary exit.
[[noreturn]] static void end_run_without_memory()
{
    std::exit(EXIT_NO_MEMORY_TEXT);
}

ExitStatus run_process(ProgramSteps steps, int argc, char** argv)
{
    on_exhausted_memory(end_run_without_memory);
    try {
        return steps(program_arguments(argc, argv));
    } catch (const RunFailure& failure) {
        return failure.status;
    } catch (const std::bad_alloc&) {
        return EXIT_NO_MEMORY_TEXT;
    }
}

Run start_run(const std::vector<std::string>& words, std::string_view primary_name,
              std::string_view secondary_name)
{
    Run run;
    run.arguments = parse_arguments(words);
    run.primary_path = data_path(run.arguments.prefix, primary_name);
    run.secondary_path = data_path(run.arguments.prefix, secondary_name);
    if (!open_input_file(run.primary, run.primary_path))
        fail(EXIT_NO_DATA_FILE);
    try {
        open_run_output(run);
    } catch (const RunFailure&) {
        close_input_file(run.primary);
        throw;
    }
    return run;
}

void open_secondary_file(InputFile& file, const std::string& path)
{
    if (!open_input_file(file, path, EXIT_NO_SECOND_FILE)
        || same_file(file.identity, output_identity()))
        fail(EXIT_NO_SECOND_FILE);
}

ExitStatus finish_run()
{
    bool written = close_output_file();
    return space_ok && written ? EXIT_OK : EXIT_DISK_FULL;
}
