// The data directory's volume in a dry run. When the output lies on that
// volume, a real run takes room from it as it writes, and the free-space
// guard may trip part way; so each answer is the volume's own, less the
// room the output would have taken by then, plus what emptying an existing
// output would have given back. Room is counted in whole blocks. Where no
// output is made at all, for `records`, the volume is not asked.
#include "volume.h"

#include "dry_output.h"

static constexpr std::uint64_t BLOCK_BYTES = 4096;

static std::uint64_t in_blocks(std::uint64_t bytes)
{
    return (bytes + BLOCK_BYTES - 1) / BLOCK_BYTES * BLOCK_BYTES;
}

static bool on_one_volume(const std::string& a, const std::string& b)
{
    std::optional<FileIdentity> first = identity_of_path(a), second = identity_of_path(b);
    return first && second && first->kind == FileIdentity::STORED && second->kind == FileIdentity::STORED
           && first->volume == second->volume;
}

DataVolume open_data_volume(const std::string& data_file_path)
{
    std::string directory = directory_of(data_file_path);
    dry_output.on_data_volume = on_one_volume(directory, directory_of(dry_output.path));
    return DataVolume{queried_directory(directory), open_directory_handle(directory)};
}

std::uint64_t free_disk_bytes(const DataVolume& volume)
{
    if (dry_output.unlimited_room)
        return UINT64_MAX;
    std::optional<std::uint64_t> free_bytes = volume_free_bytes(volume.directory, volume.handle);
    if (!free_bytes)
        return UINT64_MAX;
    if (!dry_output.on_data_volume)
        return *free_bytes;
    std::uint64_t room = *free_bytes + in_blocks(dry_output.emptied);
    std::uint64_t taken = in_blocks(dry_output.bytes);
    return room > taken ? room - taken : 0;
}

void close_data_volume(DataVolume& volume)
{
    if (volume.handle != NO_FILE)
        close_file(volume.handle);
    volume.handle = NO_FILE;
}
