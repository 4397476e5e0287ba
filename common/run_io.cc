// The table of a run's system calls, filled with the system's own.
#include "run_io.h"

RunIo run_io = {
    read_from_file,
    read_from_file_at,
    open_for_writing,
    identity_of_file,
    empty_if_regular,
    write_to_file,
    close_file,
    open_system_volume,
    system_free_bytes,
    close_system_volume,
};
