// Paths as ark_inspect looks at them beyond what the programs ask: sizes
// and the names a directory holds, for progress and for hints. Paths are
// UTF-8, as the programs carry them.
#include "paths.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef __linux__
#include <sys/vfs.h>
#endif

#include "system.h"

// Answers questions about a path by asking the file system afresh at each call, so no answer is
// kept from one call to the next. Paths stay UTF-8 strings, are split as text, and pass through
// system_path before std::filesystem or a stream sees them. The tests of kind build on one
// another: special_kind reads the type, refusing_kind and unstored_kind adapt its answer, and
// stored_file_refusal puts it into words. The std::filesystem queries take an error code, so a
// failure comes back as 0, false or an empty result.
static std::filesystem::path system_path(const std::string& path)
{
    // A char8_t string is read as UTF-8; a plain char string would be read in the system's narrow
    // encoding, on Windows a code page.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

#ifdef _WIN32
// The colon counts, so that "C:LEDGER.DAT" has the name "LEDGER.DAT".
static constexpr std::string_view SEPARATORS = "\\/:";
#else
static constexpr std::string_view SEPARATORS = "/";
#endif

std::uint64_t file_size(const std::string& path)
{
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(system_path(path), error);
    // An empty file gives 0 too, so 0 alone does not show a failure.
    return error ? 0 : size;
}

std::string lower_case(std::string name)
{
    // Without the cast to unsigned char, a byte above 0x7F could reach tolower as a negative
    // value, which is undefined.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::vector<std::string> case_variants(const std::string& path)
{
    std::vector<std::string> variants;
    if (identity_of_path(path))
        return variants;
    std::string name = name_part(path);
    std::string lower = lower_case(name);
    // The directory part is kept as it was typed: for "data/ledger.dat", 15 - 10 leaves "data/",
    // and the name found there is put after it.
    for (const std::string& other : names_in_directory(directory_of(path)))
        if (other != name && lower_case(other) == lower)
            variants.push_back(path.substr(0, path.size() - name.size()) + other);
    return variants;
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

std::string bytes_of(const std::string& path, std::uint64_t offset, std::size_t count)
{
    std::ifstream file(system_path(path), std::ios::binary);
    std::string bytes(count, '\0');
    if (!file.seekg(static_cast<std::streamoff>(offset)))
        return {};
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    // gcount is what was really read: with 16 asked for and 5 left in the file, 5 bytes are
    // returned, without zero padding.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

#ifdef _WIN32
const char* const NULL_DEVICE = "NUL";
#else
const char* const NULL_DEVICE = "/dev/null";
#endif

bool on_kernel_file_system(const std::string& path)
{
#ifdef __linux__
    static constexpr long PROC_SUPER_MAGIC = 0x9fa0, SYSFS_MAGIC = 0x62656572;
    struct statfs volume;
    return statfs(path.c_str(), &volume) == 0
           && (volume.f_type == PROC_SUPER_MAGIC || volume.f_type == SYSFS_MAGIC);
#else
    (void)path;
    return false;
#endif
}

static bool is_null_device(const std::string& path)
{
    return same_file(identity_of_path(path), identity_of_path(NULL_DEVICE));
}

// The kind of an existing file other than a stored file or a directory;
// empty for those, and for the null device or no file.
static std::string special_kind(const std::string& path, std::filesystem::file_type& type)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(system_path(path), error);
    // Set before the early return below, because both callers test the type even when the kind
    // comes back empty.
    type = status.type();
    if (error || !std::filesystem::exists(status) || is_null_device(path))
        return {};
    switch (type) {
    case std::filesystem::file_type::character: return "a character device";
    case std::filesystem::file_type::block: return "a block device";
    case std::filesystem::file_type::fifo: return "a named pipe";
    case std::filesystem::file_type::socket: return "a socket";
    default: return {};
    }
}

std::string refusing_kind(const std::string& path)
{
    std::filesystem::file_type type;
    std::string kind = special_kind(path, type);
    // special_kind says nothing of a regular file, so the file system it lies on is asked about
    // here.
    if (type == std::filesystem::file_type::regular && on_kernel_file_system(path))
        return "a file of a kernel file system";
    return kind;
}

std::string unstored_kind(const std::string& path)
{
    std::filesystem::file_type type;
    std::string kind = special_kind(path, type);
    // A block device does hold stored bytes, so it is dropped here though refusing_kind names it.
    return type == std::filesystem::file_type::block ? "" : kind;
}

std::string stored_file_refusal(const std::string& path)
{
    std::string reason = last_failure_reason();
    // Directories and the null device are asked about first: refusing_kind is empty for both, and
    // they would be told as failing to open.
    std::string kind = names_directory(path)  ? "a directory"
                       : is_null_device(path) ? "the null device"
                                              : refusing_kind(path);
    return kind.empty() ? "cannot be opened: " + reason : "is " + kind + ", not a data file";
}

std::optional<FileState> state_of_path(const std::string& path)
{
    SystemFile file = open_stored_file(path);
    if (file == NO_FILE)
        return std::nullopt;
    std::optional<FileState> state = state_of_file(file);
    close_file(file);
    return state;
}

bool has_entry(const std::string& path)
{
    std::error_code error;
    // symlink_status looks at the link itself, so a link without a target still counts as an
    // entry.
    return std::filesystem::exists(std::filesystem::symlink_status(system_path(path), error));
}

bool is_named_pipe(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_fifo(system_path(path), error);
}

std::string containing_directory(const std::string& path)
{
    // A root ("/", "C:\") keeps its separator.
    std::string directory = directory_of(path);
    // "C:\data\" becomes "C:\data", but "C:\" stays, since "C:" would still end with a separator;
    // the size test keeps "/".
    if (directory.size() > 1 && ends_with_separator(directory)
        && !ends_with_separator(directory.substr(0, directory.size() - 1)))
        directory.pop_back();
    return directory;
}

std::string first_missing_directory(const std::string& path)
{
    std::string missing;
    // Walks upwards and remembers the last directory found missing, which is the topmost. For
    // "out/new/x.csv" where only "out" exists, "out/new" is remembered, "out" ends the loop, and
    // "out/new" is returned.
    for (std::string directory = containing_directory(path); !names_directory(directory);
         directory = containing_directory(directory)) {
        if (directory == missing)
            break;  // the start of the path: nothing above it to look at
        missing = directory;
    }
    return missing;
}

void remove_empty_directory(const std::string& path)
{
    std::error_code error;
    // remove would also delete a file or a link, hence the test of the entry itself. A directory
    // that still holds something makes remove fail, and that error is dropped.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(system_path(path), error)))
        std::filesystem::remove(system_path(path), error);
}
