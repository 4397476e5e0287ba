// The volume of the data directory, as the system answers for it.
#include "volume.h"

DataVolume open_system_volume(const std::string& data_file_path)
{
    std::string directory = directory_of(data_file_path);
    return DataVolume{queried_directory(directory), open_directory_handle(directory)};
}

std::uint64_t system_free_bytes(const DataVolume& volume)
{
    return volume_free_bytes(volume.directory, volume.handle).value_or(UINT64_MAX);
}

void close_system_volume(DataVolume& volume)
{
    if (volume.handle != NO_FILE)
        close_file(volume.handle);
    volume.handle = NO_FILE;
}
