// The pool's protocol, with a stand-in for the scan: every queued chunk is
// scanned whatever the count of threads that scan and however pacing moves
// it, threads beyond the count let go of what they keep, and closing ends
// every thread. Each wait of the test has a bound of its own, so that a
// lost wake-up fails the test with its place instead of hanging it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scan_pool.h"

namespace {

constexpr auto BOUND = std::chrono::seconds(10);

struct TestChunk : PoolChunk {
    unsigned thread = 0;  // the one that scanned it
};

// What the stand-in's threads did, under its own lock.
struct StandIn {
    ScanPool* pool = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<bool> keeps;   // by thread
    unsigned gather = 0;       // a scan waits until this many have begun at once
    unsigned begun = 0;        // scans begun since gather was set
    bool gathered = true;      // every gathering was complete within the bound
    unsigned ended = 0;        // scans ended, ever
    bool last_until_closing = false;  // a scan waits until the pool closes

    explicit StandIn(unsigned threads) : keeps(threads) {}

    // Waits until done() holds, for the test's bound at most.
    template <typename Done>
    bool within_bound(Done done)
    {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, BOUND, done);
    }

    unsigned keeping()
    {
        unsigned count = 0;
        for (bool kept : keeps)
            count += kept;
        return count;
    }

    void gather_next(unsigned count)
    {
        std::lock_guard hold(lock);
        gather = count;
        begun = 0;
    }
};

bool pool_closing(ScanPool& pool)
{
    std::lock_guard hold(pool.lock);
    return pool.closing;
}

bool scan(void* context, PoolChunk& chunk, unsigned thread)
{
    StandIn& stand_in = *static_cast<StandIn*>(context);
    static_cast<TestChunk&>(chunk).thread = thread;
    {
        std::lock_guard hold(stand_in.lock);
        ++stand_in.begun;
        stand_in.changed.notify_all();
    }
    if (stand_in.last_until_closing) {
        for (auto start = std::chrono::steady_clock::now();
             !pool_closing(*stand_in.pool) && std::chrono::steady_clock::now() - start < BOUND;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::unique_lock hold(stand_in.lock);
    if (!stand_in.changed.wait_for(hold, BOUND, [&] { return stand_in.begun >= stand_in.gather; }))
        stand_in.gathered = false;
    stand_in.keeps[thread] = true;
    ++stand_in.ended;
    stand_in.changed.notify_all();
    return true;
}

void let_go(void* context, unsigned thread)
{
    StandIn& stand_in = *static_cast<StandIn*>(context);
    std::lock_guard hold(stand_in.lock);
    stand_in.keeps[thread] = false;
    stand_in.changed.notify_all();
}

// Queues `count` more chunks and waits, within the bound, until the stand-in
// has ended as many scans.
::testing::AssertionResult scan_more(ScanPool& pool, StandIn& stand_in, std::deque<TestChunk>& chunks,
                                     unsigned count)
{
    unsigned ended = chunks.size() + count;
    for (unsigned i = 0; i < count; ++i) {
        chunks.emplace_back();
        queue_chunk(pool, chunks.back());
    }
    if (!stand_in.within_bound([&] { return stand_in.ended == ended; }))
        return ::testing::AssertionFailure() << stand_in.ended << " of " << ended << " chunks scanned";
    for (const TestChunk& chunk : chunks)
        wait_until_scanned(pool, chunk);
    return ::testing::AssertionSuccess();
}

// Many threads beyond the count wait beside the two that scan, as where
// every thread's tree outgrew its share of memory: a chunk queued when
// both are idle must reach one of them, round after round, and threads
// counted again scan once more.
TEST(ScanPool, ChunksQueuedAfterPacingDownAndUpAreScanned)
{
    constexpr unsigned THREADS = 32;
    StandIn stand_in(THREADS);
    ScanPool pool(PoolWork{scan, let_go, &stand_in}, THREADS, THREADS);
    stand_in.pool = &pool;
    start_threads(pool);
    ASSERT_EQ(pool.threads.size(), THREADS);
    std::deque<TestChunk> chunks;

    // Every thread takes one chunk, all at once, and keeps its tree.
    stand_in.gather_next(THREADS);
    ASSERT_TRUE(scan_more(pool, stand_in, chunks, THREADS));
    ASSERT_TRUE(stand_in.gathered);
    ASSERT_EQ(stand_in.keeping(), THREADS);

    set_active(pool, 2);
    ASSERT_TRUE(stand_in.within_bound([&] { return stand_in.keeping() == 2; }))
        << stand_in.keeping() << " threads keep their trees";
    EXPECT_TRUE(stand_in.keeps[0] && stand_in.keeps[1]);

    stand_in.gather_next(0);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(scan_more(pool, stand_in, chunks, 1)) << "round " << round;
        EXPECT_LT(chunks.back().thread, 2u);
    }

    // Six threads are counted again: eight scan at once.
    set_active(pool, 8);
    stand_in.gather_next(8);
    ASSERT_TRUE(scan_more(pool, stand_in, chunks, 8));
    EXPECT_TRUE(stand_in.gathered);
    std::vector<bool> scanning(THREADS);
    for (std::size_t i = chunks.size() - 8; i < chunks.size(); ++i) {
        EXPECT_LT(chunks[i].thread, 8u);
        EXPECT_FALSE(scanning[chunks[i].thread]) << "thread " << chunks[i].thread << " twice";
        scanning[chunks[i].thread] = true;
    }
}

// Whether every thread has taken its number, and so waits or scans.
bool all_numbered(ScanPool& pool, unsigned threads)
{
    for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < BOUND;) {
        {
            std::lock_guard hold(pool.lock);
            if (pool.numbered == threads)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Closing while two chunks are being scanned and more are queued, with the
// threads beyond the count asleep: the two scans end, the queued chunks are
// left alone, and every thread ends (else the test outlasts its limit).
TEST(ScanPool, ClosingEndsEveryThread)
{
    StandIn stand_in(6);
    stand_in.last_until_closing = true;
    std::deque<TestChunk> chunks(5);
    {
        ScanPool pool(PoolWork{scan, let_go, &stand_in}, 6, 2);
        stand_in.pool = &pool;
        start_threads(pool);
        ASSERT_EQ(pool.threads.size(), 6u);
        for (TestChunk& chunk : chunks)
            queue_chunk(pool, chunk);
        ASSERT_TRUE(all_numbered(pool, 6));
        ASSERT_TRUE(stand_in.within_bound([&] { return stand_in.begun == 2; }));
    }
    EXPECT_EQ(stand_in.ended, 2u);
    for (std::size_t i = 0; i < chunks.size(); ++i)
        EXPECT_EQ(chunks[i].scanned, i < 2) << "chunk " << i;
}

}  // namespace
