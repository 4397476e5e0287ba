// Turning a Windows path into its extended-length form (\\?\C:\...,
// \\?\UNC\server\share\...), which the system takes at any length. Plain
// text work, so that it can be tested anywhere.
#include "extended_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

// The longer prefix begins with this one, so code that strips either must test for the UNC form
// first.
static constexpr std::string_view EXTENDED = "\\\\?\\";
static constexpr std::string_view EXTENDED_UNC = "\\\\?\\UNC\\";

static bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static bool has_drive(std::string_view path)
{
    return path.size() >= 2 && is_letter(path[0]) && path[1] == ':';
}

std::optional<char> relative_drive(std::string_view path)
{
    // "C:" alone has nothing after the colon and counts as relative. Both separators are checked
    // because callers may pass a path whose slashes are not converted yet.
    bool rooted = path.size() > 2 && (path[2] == '\\' || path[2] == '/');
    if (has_drive(path) && !rooted)
        return path[0];
    return std::nullopt;
}

static std::string with_backslashes(std::string_view path)
{
    std::string text(path);
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Names that open a device wherever they stand, whatever extension follows.
static bool names_device(std::string_view path)
{
    static constexpr std::array<std::string_view, 6> names{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // The colon counts as a boundary too, so "C:NUL" yields "NUL" just as "dir\NUL" does. Forward
    // slashes must already be converted.
    std::size_t start = path.find_last_of("\\:");
    std::string name(path.substr(start == std::string_view::npos ? 0 : start + 1));
    // Cutting at the first period and then dropping spaces reduces "nul .tar.gz" to "nul".
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // COM1 to COM9 and LPT1 to LPT9 match; "COM0" and "COM10" do not.
    bool numbered = name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT"))
        && name[3] >= '1' && name[3] <= '9';
    return numbered || std::find(names.begin(), names.end(), name) != names.end();
}

// An absolute path split at its root: "C:" or "\\server\share"; the rest
// starts after the root, separators included.
struct RootedPath {
    std::string root;
    std::string rest;
    bool unc = false;
};

// Expects a path starting with a drive or two backslashes, which full_path gives as long as the
// current directory is absolute.
static RootedPath split_root(const std::string& path)
{
    if (path.starts_with("\\\\")) {
        std::size_t server_end = path.find('\\', 2);
        std::size_t share_end = server_end == std::string::npos ? std::string::npos : path.find('\\', server_end + 1);
        // npos is the largest size, so a path without a separator after the share becomes all root
        // with an empty rest. In "\\server\share\f" the cut falls at 14.
        std::size_t end = std::min(share_end, path.size());
        return RootedPath{path.substr(0, end), path.substr(end), true};
    }
    return RootedPath{path.substr(0, 2), path.substr(2)};
}

// The current directory as a plain absolute path, also when it is given in
// the extended-length form.
static std::string plain_directory(std::string_view current)
{
    std::string directory = with_backslashes(current);
    if (directory.starts_with(EXTENDED_UNC))
        return "\\\\" + directory.substr(EXTENDED_UNC.size());
    if (directory.starts_with(EXTENDED))
        return directory.substr(EXTENDED.size());
    return directory;
}

// The full path, not yet normalised.
static std::string full_path(const std::string& path, std::string_view current)
{
    std::string directory = plain_directory(current);
    // This must precede the has_drive test, which "C:name" would also pass. The letter is not
    // compared with the directory's drive.
    if (relative_drive(path))
        return directory + "\\" + path.substr(2);
    if (path.starts_with("\\\\") || has_drive(path))
        return path;
    if (path.starts_with("\\"))
        return split_root(directory).root + path;
    // A directory such as "C:\" produces a doubled separator here, which normalised_rest
    // collapses.
    return directory + "\\" + path;
}

// "." and ".." resolved, separators single, periods and spaces trimmed.
static std::string normalised_rest(const std::string& rest)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    // An end at rest.size() moves start one past it, which ends the loop.
    while (start <= rest.size()) {
        std::size_t end = std::min(rest.find('\\', start), rest.size());
        std::string segment = rest.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        if (segment.ends_with('.') && !segment.ends_with(".."))
            segment.pop_back();
        segments.push_back(segment);
    }
    bool ends_with_separator = rest.ends_with('\\');
    // Only the last segment loses all its trailing periods and spaces; if nothing remains, as with
    // "...", it is dropped.
    if (!ends_with_separator && !segments.empty()) {
        std::string& last = segments.back();
        while (!last.empty() && (last.back() == '.' || last.back() == ' '))
            last.pop_back();
        if (last.empty())
            segments.pop_back();
    }
    std::string text;
    for (const std::string& segment : segments)
        text += "\\" + segment;
    // A bare root needs its separator: "C:\a\.." becomes "\" after the root.
    if (ends_with_separator || segments.empty())
        text += "\\";
    return text;
}

// With current "C:\data", "sub/../a.txt" becomes "C:\data\sub\..\a.txt", splits into "C:" and the
// rest, and ends as "\\?\C:\data\a.txt".
std::string extended_length_path(std::string_view path, std::string_view current)
{
    if (path.empty() || path.starts_with(EXTENDED) || path.starts_with("\\??\\"))
        return std::string(path);
    std::string text = with_backslashes(path);
    // Testing the converted text also catches "//./COM1", yet the caller gets back its original
    // spelling.
    if (text.starts_with("\\\\.\\") || text.starts_with("\\\\?\\") || names_device(text))
        return std::string(path);
    RootedPath full = split_root(full_path(text, current));
    std::string rest = normalised_rest(full.rest);
    // The root's two leading backslashes go, since the UNC prefix already ends in one.
    if (full.unc)
        return std::string(EXTENDED_UNC) + full.root.substr(2) + rest;
    return std::string(EXTENDED) + full.root + rest;
}
