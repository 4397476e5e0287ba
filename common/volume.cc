// Asking the system how many bytes are free on the volume of the data directory.
#include "volume.h"

#include <fcntl.h>
#include <limits>
#include <sys/statvfs.h>
#include <unistd.h>

static std::string directory_part(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

DataVolume open_data_volume(const std::string& data_file_path)
{
    DataVolume volume;
    volume.directory = directory_part(data_file_path);
    volume.fd = open(volume.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return volume;
}

// A directory that can be searched but not read cannot be held open; then
// the path is resolved for every query instead.
std::uint64_t free_disk_bytes(const DataVolume& volume)
{
    struct statvfs info;
    int result = volume.fd >= 0 ? fstatvfs(volume.fd, &info)
                                : statvfs(volume.directory.c_str(), &info);
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    if (result != 0)
        return most;
    std::uint64_t blocks = info.f_bavail;
    std::uint64_t block_size = info.f_frsize;
    if (block_size != 0 && blocks > most / block_size)
        return most;
    return blocks * block_size;
}

void close_data_volume(DataVolume& volume)
{
    if (volume.fd >= 0)
        close(volume.fd);
    volume.fd = -1;
}
