// Where the aggregation tree keeps the texts of its entries: each stored
// once, in blocks that never move, so that entries can point at them.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

struct TextStore {
    std::vector<std::unique_ptr<char[]>> blocks;
    char* free_space = nullptr;  // the unused end of the last shared block
    std::size_t free_bytes = 0;
};

// Stores the two texts back to back and returns where the first begins.
// Throws std::bad_alloc when memory runs out.
const char* store_texts(TextStore& store, std::string_view first, std::string_view second = {});
