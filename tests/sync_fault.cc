// The file syncs and closes of ark_inspect's test build that fail on
// request, as a failing disk or a full volume on a network makes them:
// ARK_FAULT=sync fails every fsync, ARK_FAULT=close the close of a file
// that was just synced (a copy that is whole and about to take its name),
// which still gives the descriptor back. ARK_FAULT=swap plays the owner of
// a copy's directory who puts a link to the null device in place of each
// copy the moment it takes its name. The build links with
// --wrap=fsync,--wrap=close,--wrap=renameat2, so that the calls of the
// project's own code come here.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "fault_choice.h"

extern "C" int __real_fsync(int descriptor);
extern "C" int __real_close(int descriptor);

static int last_synced = -1;

extern "C" int __wrap_fsync(int descriptor)
{
    if (fault().syncs) {
        errno = EIO;
        return -1;
    }
    last_synced = descriptor;
    return __real_fsync(descriptor);
}

extern "C" int __wrap_close(int descriptor)
{
    int closed = __real_close(descriptor);
    if (fault().closes && closed == 0 && descriptor == last_synced) {
        last_synced = -1;
        errno = EIO;
        return -1;
    }
    return closed;
}

extern "C" int __real_renameat2(int from_directory, const char* from, int to_directory, const char* to,
                                unsigned flags);

extern "C" int __wrap_renameat2(int from_directory, const char* from, int to_directory, const char* to,
                                unsigned flags)
{
    int renamed = __real_renameat2(from_directory, from, to_directory, to, flags);
    // A link that cannot be made leaves no copy under the name, which the
    // repair tells as well.
    if (fault().swaps && renamed == 0 && unlinkat(to_directory, to, 0) == 0) {
        [[maybe_unused]] int linked = symlinkat("/dev/null", to_directory, to);
    }
    return renamed;
}
