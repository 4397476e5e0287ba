// A stand-in for the volume query, put in the run's table of system calls
// as the tests start: they say what each free-space query answers.
#include "scripted_volume.h"

#include <deque>

#include "run_io.h"

static std::deque<std::uint64_t> pending;
static std::uint64_t lasting = UINT64_MAX;
static std::size_t queries = 0;

void script_free_bytes(std::vector<std::uint64_t> answers, std::uint64_t then)
{
    pending.assign(answers.begin(), answers.end());
    lasting = then;
    queries = 0;
}

std::size_t free_space_queries()
{
    return queries;
}

static std::uint64_t free_bytes(const DataVolume&)
{
    ++queries;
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
