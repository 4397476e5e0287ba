// The threads that scan a file's chunks as the main thread queues them.
//
// Everything below is read and changed under the pool's one lock: the
// queue of waiting chunks, `active`, `closing` and each chunk's `scanned`.
// Each kind of waiter has a condition variable of its own, and every change
// that can make a waiter's condition true wakes all the waiters of that
// kind, never just one: a thread woken for a change it does not wait for
// would otherwise take the wake-up away from one that does, and with it
// the only answer the run gives (its exit status) would never come.
//
// Who waits for what:
// - A thread numbered below `active` waits on `queued` until a chunk is
//   queued, `active` no longer counts it, or the pool closes.
// - A thread at or above `active` first lets go of what it keeps, then
//   waits on `paced` until `active` counts it again or the pool closes.
// - The main thread waits on `scanned` until the chunk it merges next is
//   scanned. It is the only thread that queues, paces and closes, so it
//   never waits for those.
//
// Who changes it, and who is woken:
// - queue_chunk (main thread): a chunk waits; all on `queued`.
// - set_active (main thread), when pacing lowers or raises the count, and
//   the closing in ~ScanPool (main thread), on success, on a failure, on a
//   memory failure and before the scan goes on in one thread: all on
//   `queued` and all on `paced`.
// - A thread that has scanned a chunk: all on `scanned`.
// - Taking a chunk from the queue, and letting go, make no waiter's
//   condition true, so they wake nobody.
#include "scan_pool.h"

namespace {

// The pool's work in one of its threads, until the pool closes.
void serve(void* argument)
{
    ScanPool& pool = *static_cast<ScanPool*>(argument);
    std::unique_lock hold(pool.lock);
    const unsigned number = pool.numbered++;
    bool keeps = false;
    while (!pool.closing) {
        if (number >= pool.active && keeps) {
            hold.unlock();
            pool.work.let_go(pool.work.context, number);
            keeps = false;
            hold.lock();
        } else if (number >= pool.active) {
            pool.paced.wait(hold, [&] { return pool.closing || number < pool.active; });
        } else if (pool.waiting.empty()) {
            pool.queued.wait(hold,
                             [&] { return pool.closing || number >= pool.active || !pool.waiting.empty(); });
        } else {
            PoolChunk& chunk = *pool.waiting.front();
            pool.waiting.pop_front();
            hold.unlock();
            keeps = pool.work.scan(pool.work.context, chunk, number);
            hold.lock();
            chunk.scanned = true;
            pool.scanned.notify_all();
        }
    }
}

}  // namespace

ScanPool::ScanPool(const PoolWork& pool_work, unsigned first_active)
    : work(pool_work), active(first_active), thread_work{serve, this}
{
}

ScanPool::~ScanPool()
{
    {
        std::lock_guard hold(lock);
        closing = true;
        queued.notify_all();
        paced.notify_all();
    }
    for (SystemThread thread : threads)
        join_thread(thread);
}

void start_threads(ScanPool& pool, unsigned count)
{
    pool.threads.reserve(count);
    SystemThread thread;
    while (pool.threads.size() < count && start_thread(thread, pool.thread_work))
        pool.threads.push_back(thread);
}

void queue_chunk(ScanPool& pool, PoolChunk& chunk)
{
    std::lock_guard hold(pool.lock);
    pool.waiting.push_back(&chunk);
    pool.queued.notify_all();
}

void set_active(ScanPool& pool, unsigned count)
{
    std::lock_guard hold(pool.lock);
    pool.active = count;
    pool.queued.notify_all();
    pool.paced.notify_all();
}

void wait_until_scanned(ScanPool& pool, const PoolChunk& chunk)
{
    std::unique_lock hold(pool.lock);
    pool.scanned.wait(hold, [&] { return chunk.scanned; });
}
