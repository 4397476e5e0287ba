// Which calls of a test build fail, as its environment says: ARK_FAULT=query,
// read, write, empty-write (a write that reports no byte written, as Windows
// may), memory, or (ark_inspect's, see sync_fault.cc) sync, close or swap,
// ARK_FAULT_AT=N (the Nth call fails, counting from
// 1), ARK_FAULT_LASTING=1 (every call from the Nth on fails).
#pragma once

struct Fault {
    bool queries = false;
    bool reads = false;
    bool writes = false;
    bool empty_writes = false;
    bool allocations = false;
    bool syncs = false;
    bool closes = false;
    bool swaps = false;
    unsigned long long at = 0;
    bool lasting = false;
};

const Fault& fault();

// Whether the call with this number, counting the chosen kind's calls from
// 1, fails.
bool fails(unsigned long long call);
