// Turning a Windows path into its extended-length form (\\?\C:\...,
// \\?\UNC\server\share\...), which the system takes at any length. Plain
// text work, so that it can be tested anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The drive letter of a drive-relative path ("C:name", "C:"), which lies in
// that drive's own current directory; none for any other path.
std::optional<char> relative_drive(std::string_view path);

// The extended-length form of the full path. A relative or rooted path
// ("name", "\name") is resolved against `current`, the current directory,
// and a drive-relative one against `current` as that drive's current
// directory. The form skips the system's own normalisation, so it is done
// here first: forward slashes become backslashes, runs of separators one,
// "." and ".." are resolved (never above the root), a segment's single
// trailing period goes, and so do the trailing periods and spaces of a last
// segment that no separator ends. A trailing separator stays. A path already
// in that form, one naming a device (\\.\..., NUL, CON, COM1 ...), and an
// empty one come back as they are.
std::string extended_length_path(std::string_view path, std::string_view current);
