// A stand-in for the volume query, put in the run's table of system calls
// as the tests start: they say what each free-space query answers.
#include "scripted_volume.h"

#include <deque>
#include <filesystem>

#include "run_io.h"

static std::deque<std::uint64_t> pending;
static std::uint64_t lasting = UINT64_MAX;
static std::size_t queries = 0;

// The filling volume, where one is scripted.
static std::string filled_by;
static std::uint64_t filling_capacity = 0, filling_block = 1;

void script_free_bytes(std::vector<std::uint64_t> answers, std::uint64_t then)
{
    pending.assign(answers.begin(), answers.end());
    lasting = then;
    queries = 0;
    filled_by.clear();
}

void script_filling_volume(const std::string& path, std::uint64_t capacity, std::uint64_t block)
{
    script_free_bytes({}, 0);
    filled_by = path;
    filling_capacity = capacity;
    filling_block = block;
}

std::size_t free_space_queries()
{
    return queries;
}

static std::uint64_t free_bytes(const DataVolume&)
{
    ++queries;
    if (!filled_by.empty()) {
        std::uint64_t size = std::filesystem::file_size(filled_by);
        std::uint64_t taken = (size + filling_block - 1) / filling_block * filling_block;
        return taken < filling_capacity ? filling_capacity - taken : 0;
    }
    if (pending.empty())
        return lasting;
    std::uint64_t answer = pending.front();
    pending.pop_front();
    return answer;
}

static const bool installed = [] {
    run_io.free_bytes = free_bytes;
    return true;
}();
