// How a program's run ends inside ark_inspect.
#include "run_stop.h"

#include <new>

ExitStatus stopped_status(const RunFailure& failure)
{
    if (is_memory_status(failure.status))
        throw std::bad_alloc();
    return failure.status;
}
