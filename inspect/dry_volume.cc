// The data directory's volume in a dry run. When the output lies on that
// volume, a real run takes room from it as it writes, and the free-space
// guard may trip part way; so each answer is the volume's own, less the
// room the output would have taken by then, plus what emptying an existing
// output would have given back. Room is counted in whole blocks. Where no
// output is made at all, for `records`, the volume is not asked.
#include "dry_output.h"
#include "run_io.h"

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

static DataVolume open_volume(const std::string& data_file_path)
{
    std::string directory = directory_of(data_file_path);
    dry_output.on_data_volume = on_one_volume(directory, directory_of(dry_output.path));
    return open_system_volume(data_file_path);
}

static std::uint64_t free_bytes(const DataVolume& volume)
{
    if (dry_output.unlimited_room)
        return UINT64_MAX;
    std::optional<std::uint64_t> answer = volume_free_bytes(volume.directory, volume.handle);
    if (!answer)
        return UINT64_MAX;
    if (!dry_output.on_data_volume)
        return *answer;
    std::uint64_t room = *answer + in_blocks(dry_output.emptied);
    std::uint64_t taken = in_blocks(dry_output.bytes);
    return room > taken ? room - taken : 0;
}

void use_dry_volume()
{
    run_io.open_volume = open_volume;
    run_io.free_bytes = free_bytes;
}
