// How a program's run ends inside ark_inspect: where the program would end
// the process with a status, the run is unwound back to the check instead,
// which then explains the status and exits with it.
#include "run_stop.h"

void fail(ExitStatus status)
{
    throw RunStopped{status};
}
