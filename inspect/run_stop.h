// How a program's run ends inside ark_inspect: a step that fails throws
// RunFailure, which the dry run takes for the status the program would end
// with; a failure for want of memory is ark_inspect's own, as std::bad_alloc.
#pragma once

#include "exit_status.h"

// The status the program would end with.
// @throws std::bad_alloc for a memory status: how much memory the program
//         would have is not for a dry run to tell
ExitStatus stopped_status(const RunFailure& failure);
