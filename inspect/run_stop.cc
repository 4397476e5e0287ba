// How a program's run ends inside ark_inspect: where the program would end
// the process with a status, the run is unwound back to the check instead,
// which then explains the status and exits with it. Memory that runs out
// ends ark_inspect itself.
#include "run_stop.h"

#include <new>

void fail(ExitStatus status)
{
    // Memory that runs out in a dry run is ark_inspect's own: how much the
    // program would have is not for a dry run to tell.
    if (is_memory_status(status))
        throw std::bad_alloc();
    throw RunStopped{status};
}
