// Telling whether two names refer to one file, so output never overwrites input.
#pragma once

#include <optional>
#include <string>

struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

bool same_file(const FileIdentity& a, const FileIdentity& b);

// The identity of the file a path names (links followed), or none when it
// does not exist or cannot be examined.
std::optional<FileIdentity> identity_of_path(const std::string& path);

// The identity of an open file descriptor.
std::optional<FileIdentity> identity_of_descriptor(int fd);
