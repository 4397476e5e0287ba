// Scanning a large budget file in chunks, several threads at once, to the
// very result of one scan from its start.
//
// A line break is content inside field 9, so a CR LF in the middle of a
// file need not end a record. Each chunk starts just after a CR and a mark
// that end a record whatever the field count before them was (see
// find_record_start), and a thread scans it into an aggregation tree of the
// thread's own, noting each counted item as (its entry there, its amount)
// in file order. The main thread takes the chunks in file order. A chunk's
// scan is the one a single scan makes from there, as the scan of the chunk
// before, ending just where it began, shows (debug builds check it). Its
// items are added to the tree one by one, as a single scan adds them, so
// that every total is the same single-precision sum in the same order and
// new entries come in the order of first occurrence.
//
// A failure in a chunk counts only once the chunks before it are merged,
// so that the run ends with the first failure in file order; a part of the
// file that the search for a record start could not read is such a failure
// too. Once memory runs out anywhere, the threads stop, all their memory is
// given back, and the scan goes on in one thread from the first chunk not
// wholly merged, passing over the items of it that the tree holds: the run
// then ends with a memory status only where one thread would.
//
// The threads and how they wait for the main thread, and it for them, are
// the pool's (scan_pool.cc).
#include "parallel_scan.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "budget_scanner.h"
#include "exit_status.h"
#include "record_start.h"
#include "run_io.h"
#include "scan_pool.h"
#include "system.h"
#include "waiting_keys.h"

namespace {

// A scanning thread's own tree, kept from chunk to chunk, so that each key
// is made there, and found in the main tree, once rather than once per
// chunk. Only that thread adds to the tree. Its entries reach the main
// thread with the chunks that made them: entries never move, and the main
// thread reads their keys, which the thread no longer writes, while the
// thread may still add to their totals. Only the main thread uses the rest.
struct ThreadTree {
    AggregationTree tree;
    std::uint64_t text_bytes = 0;             // held by its entries' texts
    std::vector<const BudgetEntry*> entries;  // main thread: its entries, in order
    std::vector<BudgetEntry*> found;          // main thread: the main tree's entry for each, once found
    std::uint64_t handed_text_bytes = 0;      // main thread: held by the texts of those entries
};

// Where a chunk lies in the file. The main thread plans it before the
// chunk is queued; no one writes it after.
struct ChunkPlan {
    ChunkStart start;
    std::uint64_t limit = UINT64_MAX;  // just past the next chunk's mark; UINT64_MAX: the last chunk
    ChunkStart next{};                 // where the next chunk starts
    bool unreadable = false;           // the last chunk: the file could not be read at its limit
    bool alone = false;                // too large to gain from a thread: scanned in one, not queued
};

// What the chunk's scan made. The thread that scans the chunk writes it
// until the pool marks the chunk scanned; the main thread reads it after.
struct ChunkScan {
    std::shared_ptr<ThreadTree> local;  // the tree of the thread that scanned it
    InputFile range;
    std::vector<CountedItem> counted;
    std::vector<const BudgetEntry*> made;  // the entries it made in that tree
    std::uint64_t made_text_bytes = 0;     // held by their texts
    ScanPointer scan;
    std::optional<ExitStatus> failure;  // what stopped the scan
};

// How far the chunk is merged into the main tree. Only the main thread
// uses it.
struct ChunkMerge {
    bool keys_handed_over = false;
    std::size_t items = 0;              // of the chunk's counted items
    RecordTitle title;                  // in the main tree, of the items being merged
    std::string_view chunk_title;       // the same title in the thread's tree
};

struct Chunk : PoolChunk {
    ChunkPlan plan;
    ChunkScan result;
    ChunkMerge merged;
};

// Scans a chunk into a thread's tree, or into a new one, noting the
// entries it makes there. Room for about as many items as the chunk
// before had is made at once, rather than by growing step by step. A
// failure is kept for the main thread to act on.
void scan_chunk(Chunk& chunk, const InputFile& file, std::shared_ptr<ThreadTree> local, std::size_t items_before)
{
    try {
        chunk.result.local = local ? std::move(local) : std::make_shared<ThreadTree>();
        AggregationTree& tree = chunk.result.local->tree;
        std::uint32_t first = tree.entries.count;
        chunk.result.range = range_of(file, chunk.plan.start.offset, chunk.plan.limit);
        chunk.result.counted.reserve(items_before + items_before / 4);
        chunk.result.scan = start_scan(chunk.result.range, chunk.plan.start.excluded, tree, &chunk.result.counted);
        scan_blocks(*chunk.result.scan);
        chunk.result.made.reserve(tree.entries.count - first);
        for (std::uint32_t number = first; number < tree.entries.count; ++number) {
            const BudgetEntry& entry = tree.entries[number];
            chunk.result.made.push_back(&entry);
            chunk.result.made_text_bytes += stored_text_bytes(entry);
        }
        chunk.result.local->text_bytes += chunk.result.made_text_bytes;
    } catch (const RunFailure& failure) {
        chunk.result.failure = failure.status;
    } catch (const std::bad_alloc&) {
        chunk.result.failure = EXIT_NO_MEMORY_ENTRY;
    }
}

// The tree for a thread's next chunk: the one its last chunk was scanned
// in, unless that chunk failed, leaving entries that no chunk hands over,
// or the tree holds much; none for a new one.
std::shared_ptr<ThreadTree> tree_for_next(const Chunk& last)
{
    const ThreadTree* local = last.result.local.get();
    if (local && !last.result.failure && local->tree.entries.count < THREAD_TREE_ENTRIES
        && local->text_bytes < THREAD_TREE_TEXT_BYTES)
        return last.result.local;
    return nullptr;
}

// What a thread of the pool keeps from one chunk to the next: the tree to
// scan into, and how many items its last chunk had.
struct ThreadKeeps {
    std::shared_ptr<ThreadTree> local;
    std::size_t items_before = 0;
};

bool scan_queued(void* chunks, PoolChunk& chunk, unsigned thread);
void let_go_of_tree(void* chunks, unsigned thread);

// The chunks in file order, the first of them confirmed, and the threads
// that scan them, each keeping its own entry of `keeps`. The threads stop
// before what they keep and the chunks go.
struct Chunks {
    const InputFile& file;
    std::uint64_t size;
    std::uint64_t chunk_bytes;
    ChunkStart first;                   // where the first chunk starts
    std::deque<std::unique_ptr<Chunk>> planned;
    std::vector<ThreadKeeps> keeps;     // one for each thread that may start
    ScanPool pool;
    bool paced = false;                 // the first chunk has set how many threads scan
    // Of the merged chunks: their items, and the entries made in their threads' trees.
    std::uint64_t items_merged = 0, entries_made = 0;

    Chunks(const InputFile& scanned_file, std::uint64_t file_size, std::uint64_t bytes_per_chunk,
           ChunkStart first_start, unsigned threads)
        : file(scanned_file), size(file_size), chunk_bytes(bytes_per_chunk), first(first_start), keeps(threads),
          pool(PoolWork{scan_queued, let_go_of_tree, this}, threads, std::min(threads, FIRST_ACTIVE))
    {
    }
};

// A thread of the pool scans a chunk into the tree it kept, or a new one.
bool scan_queued(void* chunks, PoolChunk& chunk, unsigned thread)
{
    Chunks& all = *static_cast<Chunks*>(chunks);
    Chunk& scanned = static_cast<Chunk&>(chunk);
    ThreadKeeps& keeps = all.keeps[thread];
    scan_chunk(scanned, all.file, std::move(keeps.local), keeps.items_before);
    keeps.local = tree_for_next(scanned);
    keeps.items_before = scanned.result.counted.size();
    return keeps.local != nullptr;
}

void let_go_of_tree(void* chunks, unsigned thread)
{
    static_cast<Chunks*>(chunks)->keeps[thread].local = nullptr;
}

// A chunk from `start` to where the next one starts: from the next
// multiple of chunk_bytes on, or from a later one should none be found
// there. Every byte is looked at once at most. Where the file cannot be
// read, or ends early, the chunk is the last: its scan meets the same.
std::unique_ptr<Chunk> plan_chunk(const Chunks& chunks, ChunkStart start)
{
    auto chunk = std::make_unique<Chunk>();
    chunk->plan.start = start;
    std::uint64_t from = (start.offset / chunks.chunk_bytes + 1) * chunks.chunk_bytes;
    while (from < chunks.size) {
        RecordStartSearch search = find_record_start(chunks.file, from, chunks.size);
        switch (search.found) {
        case RecordStartSearch::FOUND:
            chunk->plan.next = search.start;
            chunk->plan.limit = search.start.offset;
            return chunk;
        case RecordStartSearch::UNREADABLE:
            chunk->plan.limit = search.stop;
            chunk->plan.unreadable = true;
            return chunk;
        case RecordStartSearch::FILE_END:
            return chunk;
        case RecordStartSearch::NONE:
            from = (search.stop + chunks.chunk_bytes - 1) / chunks.chunk_bytes * chunks.chunk_bytes;
            break;
        }
    }
    return chunk;
}

void add_chunk(Chunks& chunks, ChunkStart start)
{
    chunks.planned.push_back(plan_chunk(chunks, start));
    Chunk& chunk = *chunks.planned.back();
    std::uint64_t end = std::min(chunk.plan.limit, chunks.size);
    chunk.plan.alone = end - std::min(end, start.offset) > MOST_CHUNKS_IN_ONE * chunks.chunk_bytes;
    if (!chunk.plan.alone)
        queue_chunk(chunks.pool, chunk);
}

// Plans and queues chunks until enough wait or the last one is planned.
void plan_more(Chunks& chunks)
{
    while (chunks.planned.size() < 2 * std::size_t{chunks.pool.active}) {
        const ChunkPlan& last = chunks.planned.back()->plan;
        if (last.limit == UINT64_MAX || last.alone)
            return;
        add_chunk(chunks, last.next);
    }
}

// Gives the main thread the keys of the entries that a scanned chunk made
// in its thread's tree, in the order they were made: every chunk scanned
// in that tree hands them over, merged or not, before later chunks there.
void hand_over_keys(Chunk& chunk)
{
    if (chunk.merged.keys_handed_over || chunk.result.failure)
        return;
    // Memory that runs out on the way leaves the keys as they were.
    ThreadTree& local = *chunk.result.local;
    local.found.resize(local.entries.size() + chunk.result.made.size(), nullptr);
    local.entries.insert(local.entries.end(), chunk.result.made.begin(), chunk.result.made.end());
    local.handed_text_bytes += chunk.result.made_text_bytes;
    chunk.merged.keys_handed_over = true;
}

// Adds a chunk's items to the main tree in file order, from where an
// earlier call stopped on. The first item of each of the thread tree's
// entries finds or makes the main tree's entry; the rest add to it. Items
// that share their title in the thread's tree share it in the main tree.
// Keys may wait for the main tree's table (waiting_keys.h); merged.items
// counts only the items whose keys were looked up, so that memory running
// out on the way leaves an exact count of those the main tree holds.
void merge_chunk(AggregationTree& tree, Chunk& chunk)
{
    hand_over_keys(chunk);
    ThreadTree& local = *chunk.result.local;
    WaitingKeys waiting;
    auto taken = [&](std::uint32_t entry, std::uint32_t number, float) {
        local.found[entry] = &tree.entries[number];
        ++chunk.merged.items;
    };
    for (std::size_t next = chunk.merged.items; next < chunk.result.counted.size(); ++next) {
        auto [entry, amount] = chunk.result.counted[next];
        BudgetEntry* found = local.found[entry];
        EntryKey key;
        std::uint32_t shape = STORED_SHAPE;
        if (!found) {
            key = key_of(*local.entries[entry]);
            if (!same_text(key.title, chunk.merged.chunk_title)) {
                chunk.merged.title = RecordTitle{};
                chunk.merged.chunk_title = key.title;
            }
            shape = shape_of(key);
            if (may_wait(shape)) {
                add_waiting(tree, waiting, key, shape, chunk.merged.title, amount, entry, taken);
                continue;
            }
        }
        take_waiting(tree, waiting, taken);
        if (found) {
            add_amount(*found, amount);
        } else {
            local.found[entry] = &tree.entries[insert_entry(tree, key, amount, &chunk.merged.title)];
        }
        ++chunk.merged.items;
    }
    take_waiting(tree, waiting, taken);
}

// Whether the chunk's scan ended where the file ends.
bool ends_file(const Chunk& chunk)
{
    return chunk.plan.limit == UINT64_MAX || read_up_to(chunk.result.range) < chunk.plan.limit;
}

// About the memory a thread holds for a chunk it has scanned, from what
// the main thread knows: its tree (its entries, their table slots, texts
// and what the main thread keeps of each), two chunks' items and reading
// (as many chunks as threads wait or are scanned), and what its own heap
// keeps of the memory it has given back.
std::uint64_t thread_bytes(const Chunk& chunk)
{
    constexpr std::uint64_t per_entry = sizeof(BudgetEntry) + 4 * sizeof(std::uint64_t) + sizeof(const BudgetEntry*)
        + sizeof(BudgetEntry*);
    const ThreadTree& local = *chunk.result.local;
    return local.entries.size() * per_entry + local.handed_text_bytes
        + 2 * (chunk.result.counted.capacity() * sizeof(CountedItem) + chunk.result.range.buffer.size())
        + HEAP_KEPT_BYTES;
}

// Sets how many threads scan, once a chunk is merged: as many as memory
// allows, and none once most items make new entries in their thread's
// tree. Then every item costs the main thread about what scanning it
// costs, so that threads would gain nothing and only take memory.
// @return false when the rest of the file is best scanned in one thread.
bool pace_threads(Chunks& chunks, const Chunk& chunk)
{
    chunks.items_merged += chunk.result.counted.size();
    chunks.entries_made += chunk.result.made.size();
    if (2 * chunks.entries_made > chunks.items_merged)
        return false;
    const std::uint64_t started = chunks.pool.threads.size();
    std::uint64_t fit = started * MEMORY_PER_THREAD / std::max<std::uint64_t>(thread_bytes(chunk), 1);
    std::uint64_t active = std::min(chunks.paced ? chunks.pool.active : started, fit);
    if (active < 2)
        return false;
    chunks.paced = true;
    if (active != chunks.pool.active)
        set_active(chunks.pool, static_cast<unsigned>(active));
    return true;
}

// Where the scan goes on in one thread: the start of the first chunk not
// wholly merged, and how many of its counted items the tree holds.
struct Resume {
    ChunkStart start;
    std::size_t in_tree_already;
};

// The first chunk not wholly merged; the first of all before any is planned.
Resume resume_point(const Chunks& chunks)
{
    if (chunks.planned.empty())
        return Resume{chunks.first, 0};
    const Chunk& front = *chunks.planned.front();
    return Resume{front.plan.start, front.merged.items};
}

// Takes the chunks in file order until the file's end, as described above.
// A failure that counts is thrown, memory that runs out as well.
// @return none at the end of the file; where the scan goes on in one thread
std::optional<Resume> merge_in_order(Chunks& chunks, AggregationTree& tree)
{
    for (;;) {
        plan_more(chunks);
        Chunk& chunk = *chunks.planned.front();
        if (chunk.plan.alone)
            break;
        wait_until_scanned(chunks.pool, chunk);
        if (chunk.result.failure)
            fail(*chunk.result.failure);
        if (chunk.plan.unreadable && !ends_file(chunk))
            fail(chunks.file.read_failure);
        // Chunks start where a record starts whatever came before (see
        // find_record_start), so a chunk's scan ends where the next begins.
        assert(ends_file(chunk) || at_record_start(*chunk.result.scan, chunk.plan.next.excluded));
        merge_chunk(tree, chunk);
        if (ends_file(chunk))
            return std::nullopt;
        if (!pace_threads(chunks, chunk))
            return Resume{chunk.plan.next, 0};
        chunks.planned.pop_front();
    }
    return resume_point(chunks);
}

// Scans the file in this thread from where `resume` says on.
void scan_alone(InputFile& file, const Resume& resume, AggregationTree& tree)
{
    read_by_offset(file, resume.start.offset, UINT64_MAX);
    scan_budget_file(file, resume.start.excluded, tree, resume.in_tree_already);
}

}  // namespace

unsigned scan_threads()
{
    const char* wanted = std::getenv("ARK_THREADS");
    if (wanted != nullptr && *wanted >= '0' && *wanted <= '9') {
        char* end = nullptr;
        unsigned long count = std::strtoul(wanted, &end, 10);
        if (*end == '\0' && count >= 1)
            return static_cast<unsigned>(std::min(count, MOST_THREADS));
    }
    return available_processors();
}

void scan_budget_in_chunks(InputFile& file, bool excluded, AggregationTree& tree, std::uint64_t size,
                           unsigned threads, std::uint64_t chunk_bytes)
{
    ChunkStart first{file.position + file.next, excluded};
    unsigned useful = static_cast<unsigned>(std::min<std::uint64_t>(threads, size / chunk_bytes + 1));
    // Memory that runs out leaves the rest to one thread; any other failure
    // ends the run, once the threads have stopped.
    std::unique_ptr<Chunks> chunks;
    std::optional<Resume> resume = Resume{first, 0};
    try {
        chunks = std::make_unique<Chunks>(file, size, chunk_bytes, first, useful);
        add_chunk(*chunks, first);
        if (!chunks->planned.front()->plan.alone)
            start_threads(chunks->pool);
        if (!chunks->pool.threads.empty())
            resume = merge_in_order(*chunks, tree);
    } catch (const RunFailure& failure) {
        if (!is_memory_status(failure.status))
            throw;
        resume = resume_point(*chunks);
    } catch (const std::bad_alloc&) {
        if (chunks)
            resume = resume_point(*chunks);
    }
    // The other threads stop, and their memory is given back.
    chunks.reset();
    if (resume)
        scan_alone(file, *resume, tree);
}
