// Scanning a large budget file in chunks, several threads at once, to the
// very result of one scan from its start.
//
// A line break is content inside field 9, so where a record starts cannot
// be known for certain in the middle of a file. Each chunk starts where a
// record likely starts, and a thread scans it into an aggregation tree of
// the thread's own, noting each counted item as (its entry there, its
// amount) in file order. The main thread takes the chunks in file order. A
// chunk is confirmed when the scan before it ended just where a record had
// begun, excluded as the chunk's first record was taken to be: its scan is
// then the one a single scan makes from there. Its items are added to the
// tree one by one, as a single scan adds them, so that every total is the
// same single-precision sum in the same order and new entries come in the
// order of first occurrence. A chunk that is not confirmed is thrown away,
// and the chunk before it is scanned again together with its bytes.
//
// A failure in a chunk counts only once the chunk is confirmed, so that the
// run ends with the first failure in file order. Once memory runs out
// anywhere, the threads stop and every other chunk's memory is given back,
// and the scan goes on in one thread from the first chunk not yet merged:
// the run then ends with a memory status only where one thread would.
#include "parallel_scan.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "budget_scanner.h"
#include "data_file.h"
#include "exit_status.h"
#include "system.h"

namespace {

// Read at once when looking for where a record starts.
constexpr std::size_t PEEK_BYTES = 4096;

// How far a likely start is followed to the end of its record.
constexpr std::uint64_t WALK_BYTES = 64 * 1024;

// Bytes of the file by offset, read a little at a time.
struct Peek {
    SystemFile handle;
    std::uint64_t base = 0;
    std::vector<unsigned char> bytes;
};

// @return -1 at the end of the file, or where it cannot be read.
int byte_at(Peek& peek, std::uint64_t offset)
{
    if (offset < peek.base || offset - peek.base >= peek.bytes.size()) {
        peek.bytes.resize(PEEK_BYTES);
        std::ptrdiff_t count = read_from_file_at(peek.handle, peek.bytes.data(), PEEK_BYTES, offset);
        peek.bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        peek.base = offset;
        if (count <= 0)
            return -1;
    }
    return peek.bytes[offset - peek.base];
}

bool is_line_break(int byte)
{
    return byte == RECORD_END || byte == MARK_ACTIVE || byte == MARK_EXCLUDED;
}

// Whether a record with fields follows `offset` and ends with a mark where
// a record may end, before any line break where none may stand.
bool record_follows(Peek& peek, std::uint64_t offset)
{
    long long n = 0;
    for (std::uint64_t at = offset; at < offset + WALK_BYTES; ++at) {
        int byte = byte_at(peek, at);
        if (byte < 0)
            return false;
        if (byte == FIELD_TERMINATOR)
            ++n;
        else if (is_line_break(byte) && n != MULTILINE_FIELD) {
            if (remainder_of(n) != 0)
                return false;
            if (byte != RECORD_END && n > 0)
                return true;
        }
    }
    return false;
}

// A scanning thread's own tree, kept from chunk to chunk, so that each key
// is made there, and found in the main tree, once rather than once per
// chunk. Only that thread adds to the tree. The keys of its entries reach
// the main thread with the chunks that made them, and only the main
// thread uses the rest.
struct ThreadTree {
    AggregationTree tree;
    std::uint64_t text_bytes = 0;        // held by its entries' texts
    std::vector<EntryKey> keys;          // main thread: of its entries, in order
    std::vector<BudgetEntry*> found;     // main thread: the main tree's entry for each, once found
};

// A thread starts a tree afresh once its tree holds this much, so that the
// memory a thread holds stays bounded.
constexpr std::size_t THREAD_TREE_ENTRIES = 1u << 15;
constexpr std::uint64_t THREAD_TREE_TEXT_BYTES = 4u << 20;

struct Chunk {
    ChunkStart start;
    std::uint64_t limit = UINT64_MAX;  // just past the next chunk's mark; UINT64_MAX: the last chunk
    ChunkStart next{};                 // where the next chunk starts
    std::shared_ptr<ThreadTree> local;  // the tree of the thread that scanned it
    InputFile range;
    std::vector<CountedItem> counted;
    std::vector<EntryKey> made;         // the keys of the entries it made in that tree
    ScanPointer scan;
    std::optional<ExitStatus> failure;  // what stopped the scan
    bool scanned = false;               // under the pool's lock
    bool keys_handed_over = false;
    // How far the chunk is merged into the main tree, and the title there
    // of the items being merged.
    std::size_t merged = 0;
    RecordTitle title;
    const char* chunk_title = nullptr;  // the same title in the thread's tree
};

// Scans a chunk into a thread's tree, or into a new one, noting the
// entries it makes there. Room for about as many items as the chunk
// before had is made at once, rather than by growing step by step. A
// failure is kept for the main thread to act on.
void scan_chunk(Chunk& chunk, const InputFile& file, std::shared_ptr<ThreadTree> local,
                std::size_t items_before = 0)
{
    try {
        chunk.local = local ? std::move(local) : std::make_shared<ThreadTree>();
        AggregationTree& tree = chunk.local->tree;
        std::uint32_t first = tree.entries.count;
        chunk.range = range_of(file, chunk.start.offset, chunk.limit);
        chunk.counted.reserve(items_before + items_before / 4);
        chunk.scan = start_scan(chunk.range, chunk.start.excluded, tree, &chunk.counted);
        scan_blocks(*chunk.scan);
        chunk.made.reserve(tree.entries.count - first);
        for (std::uint32_t number = first; number < tree.entries.count; ++number) {
            chunk.made.push_back(key_of(tree.entries[number]));
            const EntryKey& key = chunk.made.back();
            chunk.local->text_bytes += key.label.size() + key.class_text.size() + key.title.size();
        }
    } catch (const ThreadFailure& failure) {
        chunk.failure = failure.status;
    } catch (const std::bad_alloc&) {
        chunk.failure = EXIT_NO_MEMORY_ENTRY;
    }
}

// The tree for a thread's next chunk: the one its last chunk was scanned
// in, unless that chunk failed, leaving entries that no chunk hands over,
// or the tree holds much; none for a new one.
std::shared_ptr<ThreadTree> tree_for_next(const Chunk& last)
{
    const ThreadTree* local = last.local.get();
    if (local && !last.failure && local->tree.entries.count < THREAD_TREE_ENTRIES
        && local->text_bytes < THREAD_TREE_TEXT_BYTES)
        return last.local;
    return nullptr;
}

// Scans chunks as they are queued, in a thread of the pool.
void scan_chunks(void* pool);

// Threads that scan the chunks queued for them. Once closed, chunks being
// scanned are finished and queued ones left alone.
struct Pool {
    const InputFile& file;
    std::mutex lock;
    std::condition_variable queued, scanned;
    std::deque<Chunk*> waiting;
    bool closing = false;
    std::vector<SystemThread> threads;
    ThreadWork work;  // what each thread runs

    explicit Pool(const InputFile& scanned_file) : file(scanned_file), work{scan_chunks, this} {}
    ~Pool()
    {
        {
            std::lock_guard hold(lock);
            closing = true;
        }
        queued.notify_all();
        for (SystemThread thread : threads)
            join_thread(thread);
    }
};

void scan_chunks(void* argument)
{
    Pool& pool = *static_cast<Pool*>(argument);
    failures_thrown = true;
    std::shared_ptr<ThreadTree> local;
    std::size_t items_before = 0;
    for (;;) {
        Chunk* chunk = nullptr;
        {
            std::unique_lock hold(pool.lock);
            pool.queued.wait(hold, [&] { return pool.closing || !pool.waiting.empty(); });
            if (pool.closing)
                return;
            chunk = pool.waiting.front();
            pool.waiting.pop_front();
        }
        scan_chunk(*chunk, pool.file, std::move(local), items_before);
        local = tree_for_next(*chunk);
        items_before = chunk->counted.size();
        {
            std::lock_guard hold(pool.lock);
            chunk->scanned = true;
        }
        pool.scanned.notify_all();
    }
}

// Starts up to `count` threads, as many as the system gives.
void start_threads(Pool& pool, unsigned count)
{
    pool.threads.reserve(count);
    SystemThread thread;
    while (pool.threads.size() < count && start_thread(thread, pool.work))
        pool.threads.push_back(thread);
}

void wait_until_scanned(Pool& pool, const Chunk& chunk)
{
    std::unique_lock hold(pool.lock);
    pool.scanned.wait(hold, [&] { return chunk.scanned; });
}

// The chunks in file order, the first of them confirmed, and the threads
// that scan them. The threads stop before the chunks go.
struct Chunks {
    const InputFile& file;
    std::uint64_t size;
    std::uint64_t chunk_bytes;
    std::size_t most_planned;
    std::deque<std::unique_ptr<Chunk>> planned;
    Pool pool;
};

// A chunk from `start` to where the next one likely starts: from the next
// multiple of chunk_bytes on, or from a later one should none be found.
std::unique_ptr<Chunk> plan_chunk(const Chunks& chunks, ChunkStart start)
{
    auto chunk = std::make_unique<Chunk>();
    chunk->start = start;
    for (std::uint64_t from = (start.offset / chunks.chunk_bytes + 1) * chunks.chunk_bytes;
         from < chunks.size; from += chunks.chunk_bytes) {
        if (auto next = likely_record_start(chunks.file, from, std::min(from + chunks.chunk_bytes, chunks.size))) {
            chunk->next = *next;
            chunk->limit = next->offset;
            break;
        }
    }
    return chunk;
}

void queue_chunk(Chunks& chunks, ChunkStart start)
{
    chunks.planned.push_back(plan_chunk(chunks, start));
    {
        std::lock_guard hold(chunks.pool.lock);
        chunks.pool.waiting.push_back(chunks.planned.back().get());
    }
    chunks.pool.queued.notify_one();
}

// Plans and queues chunks until enough wait or the last one is planned.
void plan_more(Chunks& chunks)
{
    while (chunks.planned.size() < chunks.most_planned && chunks.planned.back()->limit != UINT64_MAX)
        queue_chunk(chunks, chunks.planned.back()->next);
}

// Gives the main thread the keys of the entries that a scanned chunk made
// in its thread's tree, in the order they were made: every chunk scanned
// in that tree hands them over, merged or not, before later chunks there.
void hand_over_keys(Chunk& chunk)
{
    if (chunk.keys_handed_over || chunk.failure)
        return;
    // Memory that runs out on the way leaves the keys as they were.
    ThreadTree& local = *chunk.local;
    local.found.resize(local.keys.size() + chunk.made.size(), nullptr);
    local.keys.insert(local.keys.end(), chunk.made.begin(), chunk.made.end());
    chunk.keys_handed_over = true;
}

// Adds a chunk's items to the main tree in file order, from where an
// earlier call stopped on. The first item of each of the thread tree's
// entries finds or makes the main tree's entry; the rest add to it. Items
// that share their title in the thread's tree share it in the main tree.
void merge_chunk(AggregationTree& tree, Chunk& chunk)
{
    hand_over_keys(chunk);
    ThreadTree& local = *chunk.local;
    for (; chunk.merged < chunk.counted.size(); ++chunk.merged) {
        auto [entry, amount] = chunk.counted[chunk.merged];
        BudgetEntry*& found = local.found[entry];
        if (found) {
            add_amount(*found, amount);
            continue;
        }
        const EntryKey& key = local.keys[entry];
        if (key.title.data() != chunk.chunk_title) {
            chunk.title = RecordTitle{};
            chunk.chunk_title = key.title.data();
        }
        found = &tree.entries[insert_entry(tree, key, amount, &chunk.title)];
    }
}

bool is_memory_status(ExitStatus status)
{
    return status >= EXIT_NO_MEMORY_ENTRY && status <= EXIT_NO_MEMORY_TEXT;
}

// Whether the chunk's scan ended where the file ends.
bool ends_file(const Chunk& chunk)
{
    return chunk.limit == UINT64_MAX || read_up_to(chunk.range) < chunk.limit;
}

// Scans again, in this thread and a tree of its own, from the start of a
// chunk whose scan did not end where the next chunk started, over the next
// chunk's bytes as well; both are replaced by the new one.
void scan_with_next(Chunks& chunks)
{
    Chunk& chunk = *chunks.planned[0];
    Chunk& next = *chunks.planned[1];
    wait_until_scanned(chunks.pool, next);
    auto joined = std::make_unique<Chunk>();
    joined->start = chunk.start;
    joined->limit = next.limit;
    joined->next = next.next;
    hand_over_keys(chunk);
    hand_over_keys(next);
    scan_chunk(*joined, chunks.file, nullptr);
    joined->scanned = true;
    chunks.planned.pop_front();
    chunks.planned.front() = std::move(joined);
}

// Takes the chunks in file order until the file's end, as described above.
// A failure that counts is thrown.
// @return none at the end of the file; once memory has run out, the first
// chunk not wholly merged.
std::unique_ptr<Chunk> merge_in_order(Chunks& chunks, AggregationTree& tree)
{
    try {
        for (;;) {
            plan_more(chunks);
            Chunk& chunk = *chunks.planned.front();
            wait_until_scanned(chunks.pool, chunk);
            if (chunk.failure)
                throw ThreadFailure{*chunk.failure};
            if (!ends_file(chunk) && !at_record_start(*chunk.scan, chunk.next.excluded)) {
                scan_with_next(chunks);
                continue;
            }
            merge_chunk(tree, chunk);
            if (ends_file(chunk))
                return nullptr;
            chunks.planned.pop_front();
        }
    } catch (const ThreadFailure& failure) {
        if (!is_memory_status(failure.status))
            throw;
    } catch (const std::bad_alloc&) {
    }
    return std::move(chunks.planned.front());
}

// Scans the file in this thread from `start` on.
void scan_alone(InputFile& file, ChunkStart start, AggregationTree& tree)
{
    read_by_offset(file, start.offset, UINT64_MAX);
    scan_budget_file(file, start.excluded, tree);
}

// Goes on in this thread, once the others have stopped, from a chunk that
// memory ran out in: from its start, unless its scan ended well; then what
// is left of it is merged, and its scan goes on into the tree.
void finish_alone(InputFile& file, Chunk& chunk, AggregationTree& tree)
{
    if (!chunk.scanned || chunk.failure)
        return scan_alone(file, chunk.start, tree);
    merge_chunk(tree, chunk);
    if (ends_file(chunk))
        return;
    scan_into(*chunk.scan, tree);
    chunk.range.limit = UINT64_MAX;
    try {
        scan_blocks(*chunk.scan);
    } catch (const std::bad_alloc&) {
        fail(EXIT_NO_MEMORY_ENTRY);
    }
}

}  // namespace

unsigned scan_threads()
{
    constexpr unsigned long MOST_THREADS = 1024;
    const char* wanted = std::getenv("ARK_THREADS");
    if (wanted != nullptr && *wanted >= '0' && *wanted <= '9') {
        char* end = nullptr;
        unsigned long count = std::strtoul(wanted, &end, 10);
        if (*end == '\0' && count >= 1)
            return static_cast<unsigned>(std::min(count, MOST_THREADS));
    }
    return available_processors();
}

std::optional<ChunkStart> likely_record_start(const InputFile& file, std::uint64_t from, std::uint64_t to)
{
    Peek peek{file.handle, 0, {}};
    for (std::uint64_t at = from; at + 1 < to; ++at) {
        if (byte_at(peek, at) != RECORD_END)
            continue;
        int mark = byte_at(peek, at + 1);
        if ((mark == MARK_ACTIVE || mark == MARK_EXCLUDED) && record_follows(peek, at + 2))
            return ChunkStart{at + 2, mark == MARK_EXCLUDED};
    }
    return std::nullopt;
}

void scan_budget_in_chunks(InputFile& file, bool excluded, AggregationTree& tree, std::uint64_t size,
                           unsigned threads, std::uint64_t chunk_bytes)
{
    ChunkStart first{file.position + file.next, excluded};
    bool alone = true;
    std::unique_ptr<Chunk> unfinished;
    std::optional<ExitStatus> failure;
    failures_thrown = true;
    try {
        unsigned useful = static_cast<unsigned>(std::min<std::uint64_t>(threads, size / chunk_bytes + 1));
        Chunks chunks{file, size, chunk_bytes, 2 * std::size_t{useful}, {}, Pool(file)};
        start_threads(chunks.pool, useful);
        if (!chunks.pool.threads.empty()) {
            queue_chunk(chunks, first);
            alone = false;
            unfinished = merge_in_order(chunks, tree);
        }
    } catch (const ThreadFailure& thrown) {
        failure = thrown.status;
    } catch (const std::bad_alloc&) {
    }
    failures_thrown = false;
    if (failure)
        fail(*failure);
    if (alone)
        scan_alone(file, first, tree);
    else if (unfinished)
        finish_alone(file, *unfinished, tree);
}
