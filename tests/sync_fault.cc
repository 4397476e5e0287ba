// The file syncs and closes of ark_inspect's test build that fail on
// request, as a failing disk or a full volume on a network makes them:
// ARK_FAULT=sync fails every fsync, ARK_FAULT=close the close of a file
// that was just synced (a copy that is whole and about to take its name),
// which still gives the descriptor back. The build links with
// --wrap=fsync,--wrap=close, so that the calls of the project's own code
// come here.
#include <cerrno>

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
