// The replaced allocator of test builds refuses the allocations that the
// environment chooses (ARK_FAULT=memory, see fault_choice.h), counted over
// all threads.
#include <atomic>

#include "fault_choice.h"
#include "replaced_allocator.h"

bool refuse_allocation()
{
    static std::atomic<unsigned long long> calls{0};
    return fault().allocations && fails(++calls);
}
