// Ending a run: the one place where either program exits with a status.
#include <cstdlib>

#include "exit_status.h"

void fail(ExitStatus status)
{
    if (failures_thrown)
        throw ThreadFailure{status};
    std::exit(status);
}
