// How a program's run ends inside ark_inspect: where the program would end
// the process with a status, the run is unwound back to the check instead;
// where it would end for want of memory, std::bad_alloc ends ark_inspect.
#pragma once

#include "exit_status.h"

struct RunStopped {
    ExitStatus status;
};
