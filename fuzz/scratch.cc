// Files of the fuzz targets: a scratch data directory made once per process,
// and the check that ends a run whose invariant does not hold.
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

static const std::string& scratch_directory()
{
    static const std::string directory = [] {
        char pattern[] = "/tmp/ark-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            throw std::runtime_error("no scratch directory");
        return std::string(pattern);
    }();
    return directory;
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
        std::abort();
    }
}
