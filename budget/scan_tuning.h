// The numbers that tune the threaded scan of a budget file: how large a
// file must be, how it is cut, how far a search for a record start goes,
// and how much memory and how many threads it may take. None of them
// changes a result, only how fast and in how much memory one is reached.
#pragma once

#include <cstddef>
#include <cstdint>

// Files smaller than this are scanned in one thread: starting threads and
// merging their work would cost more than it gains.
inline constexpr std::uint64_t THREADED_MIN_BYTES = 8u << 20;

// Chunks start near multiples of this offset.
inline constexpr std::uint64_t CHUNK_BYTES = 2u << 20;

// No more threads than this, whatever ARK_THREADS asks for.
inline constexpr unsigned long MOST_THREADS = 1024;

// How many threads scan until the first chunk is merged, and shows what
// scanning costs in memory and merging in time.
inline constexpr unsigned FIRST_ACTIVE = 4;

// How far past a multiple of the chunk size a record start is looked for.
// A record start is found within a record or two of where the search
// begins, unless a long field 9 stands there; then the chunk before grows.
inline constexpr std::uint64_t SEARCH_BYTES = 64 * 1024;

// Read at once while searching.
inline constexpr std::size_t SEARCH_BLOCK = 16 * 1024;

// A chunk that found no start for this many chunks' bytes is scanned in
// the main thread with the rest of the file: a thread would scan it while
// the others wait, and the main thread would then merge it all.
inline constexpr std::uint64_t MOST_CHUNKS_IN_ONE = 4;

// A thread starts a tree afresh once its tree holds this much, so that the
// memory a thread holds stays bounded.
inline constexpr std::size_t THREAD_TREE_ENTRIES = 1u << 15;
inline constexpr std::uint64_t THREAD_TREE_TEXT_BYTES = 4u << 20;

// Beyond what one thread needs, threads hold at most about this much each,
// counted over all the threads started: where the chunks of a file need
// more, fewer of them scan.
inline constexpr std::uint64_t MEMORY_PER_THREAD = 2u << 20;

// About what a thread's heap keeps of the memory it has given back.
inline constexpr std::uint64_t HEAP_KEPT_BYTES = 256u << 10;
