// A stand-in for the volume query: tests say what each free-space query answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The answers to the next queries in order; after them every query answers `then`.
void script_free_bytes(std::vector<std::uint64_t> answers, std::uint64_t then);

// How many queries were made since the last script.
std::size_t free_space_queries();

// A volume of `capacity` bytes that the file at `path` fills, counted in
// whole blocks of `block` bytes as a file system does: each query answers
// what is left once the file, as written so far, takes its blocks.
void script_filling_volume(const std::string& path, std::uint64_t capacity, std::uint64_t block);
