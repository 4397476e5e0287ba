// Files of the fuzz targets: a scratch data directory made for each input,
// and the check that ends a run whose invariant does not hold.
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

static std::string directory;

// Made when an input first needs it, so that each input has a fresh one.
static const std::string& scratch_directory()
{
    static const bool removed_at_exit = std::atexit(remove_scratch) == 0;
    require(removed_at_exit, "cannot have the scratch directory removed at exit");
    if (directory.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ark-fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "cannot make a scratch directory");
        directory = pattern;
    }
    return directory;
}

void remove_scratch()
{
    if (directory.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    directory.clear();
}

std::string scratch_path(std::string_view name)
{
    return scratch_directory() + "/" + std::string(name);
}

std::string data_file(std::string_view name, std::string_view bytes)
{
    std::string path = scratch_path(name);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    require(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
            "cannot write a scratch data file");
    close(fd);
    return path;
}

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        remove_scratch();
        std::abort();
    }
}
