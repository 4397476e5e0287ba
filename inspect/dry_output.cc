// The output of a dry run: nothing is made, emptied or written, and what
// keeps the output from being made is told apart. An output that exists is
// opened for writing as it stands, which changes nothing, so that its
// identity protects the data files just as in a real run; one that does not
// exist stands for a new stored file, which no data file can be.
#include "dry_output.h"

#include "paths.h"
#include "run_io.h"

DryOutput dry_output;

static constexpr SystemFile NEW_FILE = -2;
static constexpr SystemFile NAMED_PIPE = -3;

static SystemFile create_output(const std::string& path)
{
    dry_output = DryOutput{.path = path, .taken = dry_output.taken};
    if (names_directory(path)) {
        dry_output.problem = OutputProblem::IS_DIRECTORY;
        return NO_FILE;
    }
    // Opening a named pipe for writing waits for a reader, and a dry run
    // writes nothing: the pipe is known by its path.
    if (is_named_pipe(path))
        return NAMED_PIPE;
    if (identity_of_path(path)) {
        SystemFile file = open_for_writing(path);
        if (file == NO_FILE)
            dry_output.problem = OutputProblem::NOT_WRITABLE;
        dry_output.emptied = file_size(path);
        return file;
    }
    std::string directory = directory_of(path);
    if (!names_directory(directory)) {
        dry_output.problem = OutputProblem::DIRECTORY_MISSING;
        return NO_FILE;
    }
    if (!may_create_in(directory) || on_kernel_file_system(directory)) {
        dry_output.problem = OutputProblem::NOT_WRITABLE;
        return NO_FILE;
    }
    dry_output.would_create = true;
    return NEW_FILE;
}

static std::optional<FileIdentity> identity_of_output(SystemFile file)
{
    if (file == NEW_FILE)
        return std::nullopt;
    if (file == NAMED_PIPE)
        return identity_of_path(dry_output.path);
    return identity_of_file(file);
}

static bool empty_output(SystemFile)
{
    return true;
}

static bool close_output(SystemFile file)
{
    if (file != NEW_FILE && file != NAMED_PIPE && file != NO_FILE)
        close_file(file);
    return true;
}

static std::ptrdiff_t write_output(SystemFile, const char* bytes, std::size_t size)
{
    dry_output.bytes += size;
    if (dry_output.taken)
        dry_output.taken(std::string_view(bytes, size));
    return static_cast<std::ptrdiff_t>(size);
}

void use_dry_output()
{
    run_io.create_output = create_output;
    run_io.identity_of_output = identity_of_output;
    run_io.empty_output = empty_output;
    run_io.write_output = write_output;
    run_io.close_output = close_output;
}
