// How a program's run ends inside ark_inspect: where the program would end
// the process with a status, the run is unwound back to the check instead.
#pragma once

#include "exit_status.h"

struct RunStopped {
    ExitStatus status;
};
