// Asking the system how many bytes are free on the volume of the data directory.
#include "volume.h"

DataVolume open_data_volume(const std::string& data_file_path)
{
    std::string directory = directory_of(data_file_path);
    return DataVolume{queried_directory(directory), hold_directory(directory)};
}

std::uint64_t free_disk_bytes(const DataVolume& volume)
{
    return volume_free_bytes(volume.directory, volume.held).value_or(UINT64_MAX);
}

void close_data_volume(DataVolume& volume)
{
    if (volume.held != NO_FILE)
        close_file(volume.held);
    volume.held = NO_FILE;
}
