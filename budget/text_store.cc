// Where the aggregation tree keeps the texts of its entries: each stored
// once, in blocks that never move, so that entries can point at them.
#include "text_store.h"

#include <cstring>

// Short texts share blocks of this size. A text too long to share one gets
// a block of its own size, so no block is ever copied to grow and at most
// a small part of each shared block stands unused.
static constexpr std::size_t SHARED_BLOCK = 1024 * 1024;
static constexpr std::size_t LONGEST_SHARED = 64 * 1024;

static char* new_block(TextStore& store, std::size_t size)
{
    store.blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    return store.blocks.back().get();
}

const char* store_texts(TextStore& store, std::string_view first, std::string_view second)
{
    std::size_t size = first.size() + second.size();
    if (size == 0)
        return nullptr;
    char* start;
    if (size > LONGEST_SHARED) {
        start = new_block(store, size);
    } else {
        if (size > store.free_bytes) {
            store.free_space = new_block(store, SHARED_BLOCK);
            store.free_bytes = SHARED_BLOCK;
        }
        start = store.free_space;
        store.free_space += size;
        store.free_bytes -= size;
    }
    if (!first.empty())
        std::memcpy(start, first.data(), first.size());
    if (!second.empty())
        std::memcpy(start + first.size(), second.data(), second.size());
    return start;
}
