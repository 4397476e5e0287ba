// The threads that scan a file's chunks as the main thread queues them.
//
// Everything below is read and changed under the pool's one lock: the
// queue of waiting chunks, the list of idle threads, the chunk given to
// each thread, `active`, `closing` and each chunk's `scanned`. Every wait
// has a condition of its own, on a condition variable that no other kind
// of wait shares, and every change that can make a waiting thread's
// condition true wakes that thread. (A thread woken for something it does
// not wait for would take the wake-up away from one that does, and the
// run, whose only answer is its exit status, would never give it.)
//
// Who waits for what:
// - A thread numbered below `active` that finds no chunk given to it and
//   none waiting puts itself on `idle` and waits on its own `wake` until a
//   chunk is given to it, `active` no longer counts it, or the pool closes.
// - A thread at or above `active`, once it has let go of what it keeps,
//   waits on its own `wake` until `active` counts it again or the pool
//   closes.
// - The main thread waits on `scanned` until the chunk it merges next is
//   scanned. It alone queues, paces and closes, so it never waits for those.
//
// Who changes it, and who is woken:
// - queue_chunk (main thread) gives the chunk to an idle thread, if there
//   is one, and wakes it: no other thread's condition has changed. Else the
//   chunk waits in the queue, for the next thread that finishes a scan; no
//   thread waits for it, since a thread goes idle only when none waits.
// - set_active (main thread), when pacing lowers or raises the count, and
//   the closing in ~ScanPool (main thread), on success, on a failure, on a
//   memory failure and before the scan goes on in one thread: every
//   thread. Threads that the count leaves out leave `idle` at once, so that
//   no chunk is given to them; one given before still gets scanned.
// - A thread that has scanned a chunk: `scanned`.
// - Taking a chunk and letting go make no waiting thread's condition true.
//
// So no chunk is left behind: one waits in the queue only while no counted
// thread is idle, and every counted thread that is not idle is scanning or
// about to look at the queue. There is always a counted thread, since
// `active` is at least 1 and threads take their numbers from 0.
#include "scan_pool.h"

namespace {

// The chunk the thread scans next: the one given to it, else, while it is
// counted, the first one waiting; none when there is none.
PoolChunk* take_chunk(ScanPool& pool, PoolThread& self, unsigned number)
{
    PoolChunk* chunk = self.given;
    self.given = nullptr;
    if (!chunk && number < pool.active && !pool.waiting.empty()) {
        chunk = pool.waiting.front();
        pool.waiting.pop_front();
    }
    return chunk;
}

// The pool's work in one of its threads, until the pool closes.
void serve(void* argument)
{
    ScanPool& pool = *static_cast<ScanPool*>(argument);
    std::unique_lock hold(pool.lock);
    const unsigned number = pool.numbered++;
    PoolThread& self = pool.workers[number];
    bool keeps = false;
    while (!pool.closing) {
        if (PoolChunk* chunk = take_chunk(pool, self, number)) {
            hold.unlock();
            keeps = pool.work.scan(pool.work.context, *chunk, number);
            hold.lock();
            chunk->scanned = true;
            pool.scanned.notify_all();
        } else if (number >= pool.active && keeps) {
            hold.unlock();
            pool.work.let_go(pool.work.context, number);
            keeps = false;
            hold.lock();
        } else if (number >= pool.active) {
            self.wake.wait(hold, [&] { return pool.closing || number < pool.active; });
        } else {
            // Room for every thread was reserved: this takes no memory.
            pool.idle.push_back(number);
            self.wake.wait(hold, [&] { return pool.closing || self.given || number >= pool.active; });
        }
    }
}

void wake_every_thread(ScanPool& pool)
{
    for (PoolThread& thread : pool.workers)
        thread.wake.notify_all();
}

}  // namespace

ScanPool::ScanPool(const PoolWork& pool_work, unsigned most_threads, unsigned first_active)
    : work(pool_work), workers(most_threads), active(first_active), thread_work{serve, this}
{
    idle.reserve(most_threads);
}

ScanPool::~ScanPool()
{
    {
        std::lock_guard hold(lock);
        closing = true;
        wake_every_thread(*this);
    }
    for (SystemThread thread : threads)
        join_thread(thread);
}

void start_threads(ScanPool& pool)
{
    pool.threads.reserve(pool.workers.size());
    SystemThread thread;
    while (pool.threads.size() < pool.workers.size() && start_thread(thread, pool.thread_work))
        pool.threads.push_back(thread);
}

void queue_chunk(ScanPool& pool, PoolChunk& chunk)
{
    std::unique_lock hold(pool.lock);
    if (pool.idle.empty()) {
        pool.waiting.push_back(&chunk);
        return;
    }
    PoolThread& thread = pool.workers[pool.idle.back()];
    pool.idle.pop_back();
    thread.given = &chunk;
    // Woken while the lock is still held, the thread would only wait for
    // it once more; this comes once a chunk, so the wait costs time.
    hold.unlock();
    thread.wake.notify_all();
}

void set_active(ScanPool& pool, unsigned count)
{
    std::lock_guard hold(pool.lock);
    pool.active = count;
    std::erase_if(pool.idle, [&](unsigned number) { return number >= count; });
    wake_every_thread(pool);
}

void wait_until_scanned(ScanPool& pool, const PoolChunk& chunk)
{
    std::unique_lock hold(pool.lock);
    pool.scanned.wait(hold, [&] { return chunk.scanned; });
}
