// The threads that scan a file's chunks as the main thread queues them,
// and the protocol by which they and the main thread wait for each other
// (written out in scan_pool.cc).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "system.h"

// A chunk as the pool sees it. Once queued, it belongs to the thread that
// takes it until `scanned` is set, and to the main thread from then on.
struct PoolChunk {
    bool scanned = false;  // under the pool's lock
};

// What a thread of the pool does, as the thread numbered `thread` (from 0,
// in the order the threads begin): scan a chunk with what the thread kept
// from its last one, returning whether it keeps anything for its next; and
// let go of what it keeps. Neither is called with the pool's lock held.
struct PoolWork {
    bool (*scan)(void* context, PoolChunk& chunk, unsigned thread);
    void (*let_go)(void* context, unsigned thread);
    void* context;
};

// One thread of the pool, as the others reach it: it alone waits on `wake`.
struct PoolThread {
    std::condition_variable wake;
    PoolChunk* given = nullptr;  // handed to it while it waited for a chunk
};

// Threads numbered below `active` scan the chunks queued for them; the
// others let go of what they keep and wait until `active` counts them
// again. Closing (on destruction) lets chunks being scanned be finished and
// leaves the others alone, then joins every thread.
struct ScanPool {
    PoolWork work;
    std::mutex lock;
    std::vector<PoolThread> workers;  // one for each thread that may start
    std::deque<PoolChunk*> waiting;   // queued and not yet taken or given
    std::vector<unsigned> idle;       // threads that scan, waiting for a chunk
    std::condition_variable scanned;  // the main thread waits for a chunk
    bool closing = false;
    unsigned active;
    unsigned numbered = 0;  // threads that have taken their number
    std::vector<SystemThread> threads;
    ThreadWork thread_work;  // what each thread runs

    ScanPool(const PoolWork& pool_work, unsigned most_threads, unsigned first_active);
    ~ScanPool();
    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;
};

// Starts as many threads as the pool was made for, or as the system gives.
void start_threads(ScanPool& pool);

// Hands a chunk to the threads that scan.
void queue_chunk(ScanPool& pool, PoolChunk& chunk);

// Sets how many threads scan: those numbered below `count`, at least one.
void set_active(ScanPool& pool, unsigned count);

void wait_until_scanned(ScanPool& pool, const PoolChunk& chunk);
