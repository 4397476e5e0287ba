// A stand-in for the volume query: tests say what each free-space query answers.
#pragma once

#include <cstdint>
#include <vector>

// The answers to the next queries in order; after them every query answers `then`.
void script_free_bytes(std::vector<std::uint64_t> answers, std::uint64_t then);

// How many queries were made since the last script.
std::size_t free_space_queries();
