// Telling whether two names refer to one file, so output never overwrites input.
#include "file_identity.h"

#include <sys/stat.h>

static FileIdentity identity_of(const struct stat& status)
{
    return FileIdentity{static_cast<unsigned long long>(status.st_dev),
                        static_cast<unsigned long long>(status.st_ino)};
}

// Inode numbers are unique only within one device, so both must match.
bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode;
}

std::optional<FileIdentity> identity_of_path(const std::string& path)
{
    struct stat status;
    // Because stat follows links, a symbolic link yields its target's identity.
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identity_of(status);
}

std::optional<FileIdentity> identity_of_descriptor(int fd)
{
    struct stat status;
    // Asks about the file already open, so the answer holds even if its name has since been
    // changed.
    if (fstat(fd, &status) != 0)
        return std::nullopt;
    return identity_of(status);
}
