// Which calls of a test build fail, read once from the environment.
#include "fault_choice.h"

#include <cstdlib>
#include <cstring>

// Turns three environment variables into one choice, fixed at the first call of fault(), against
// which fails() compares a caller's running count.
const Fault& fault()
{
    // Works on C strings alone: refuse_allocation() asks fault() too, so allocating in here could
    // re-enter this unfinished initialization.
    static const Fault chosen = [] {
        Fault f;
        const char* kind = std::getenv("ARK_FAULT");
        const char* at = std::getenv("ARK_FAULT_AT");
        const char* lasting = std::getenv("ARK_FAULT_LASTING");
        f.queries = kind && std::strcmp(kind, "query") == 0;
        f.reads = kind && std::strcmp(kind, "read") == 0;
        f.writes = kind && std::strcmp(kind, "write") == 0;
        f.empty_writes = kind && std::strcmp(kind, "empty-write") == 0;
        f.allocations = kind && std::strcmp(kind, "memory") == 0;
        f.syncs = kind && std::strcmp(kind, "sync") == 0;
        f.closes = kind && std::strcmp(kind, "close") == 0;
        f.swaps = kind && std::strcmp(kind, "swap") == 0;
        // Unset gives 0, which no count from 1 equals, yet with lasting set every call exceeds it
        // and fails.
        f.at = at ? std::strtoull(at, nullptr, 10) : 0;
        f.lasting = lasting && std::strcmp(lasting, "1") == 0;
        return f;
    }();
    return chosen;
}

bool fails(unsigned long long call)
{
    // With at = 3, call 3 fails; lasting adds 4, 5 and so on.
    return call == fault().at || (fault().lasting && call > fault().at);
}
