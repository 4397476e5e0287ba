// Asking the system how many bytes are free on the volume of the data directory.
#include "volume.h"

DataVolume open_data_volume(const std::string& data_file_path)
{
    std::string directory = directory_of(data_file_path);
    return DataVolume{queried_directory(directory), open_directory_handle(directory)};
}

std::uint64_t free_disk_bytes(const DataVolume& volume)
{
    return volume_free_bytes(volume.directory, volume.handle).value_or(UINT64_MAX);
}

void close_data_volume(DataVolume& volume)
{
    if (volume.handle != NO_FILE)
        close_file(volume.handle);
    volume.handle = NO_FILE;
}
