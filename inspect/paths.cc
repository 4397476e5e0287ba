// Paths as ark_inspect looks at them beyond what the programs ask: sizes
// and the names a directory holds, for progress and for hints. Paths are
// UTF-8, as the programs carry them.
#include "paths.h"

#include <filesystem>
#include <system_error>

static std::filesystem::path system_path(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

#ifdef _WIN32
static constexpr std::string_view SEPARATORS = "\\/:";
#else
static constexpr std::string_view SEPARATORS = "/";
#endif

std::uint64_t file_size(const std::string& path)
{
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(system_path(path), error);
    return error ? 0 : size;
}

std::vector<std::string> names_in(const std::string& directory)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(system_path(directory), error), end;
         !error && entry != end; entry.increment(error)) {
        std::u8string name = entry->path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

bool ends_with_separator(const std::string& path)
{
    return !path.empty() && SEPARATORS.find(path.back()) != std::string_view::npos;
}

std::string name_part(const std::string& path)
{
    std::size_t end = path.find_last_of(SEPARATORS);
    return end == std::string::npos ? path : path.substr(end + 1);
}
