// Bytes held for a later write, in memory up to a bound and beyond it in a
// scratch file.
#include "held_text.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "standard_output.h"

// Keeps a long run of bytes in order across two places: the older part in a scratch file, the
// newer in memory. Bytes leave memory through move_out_of_memory, and for_each_piece reads both
// parts back, scratch file first. A text with passes_on set sends its overflow to standard output
// instead, so those bytes can't be read back. Each scratch file has one owner: moving takes the
// handle and leaves NO_FILE behind.
HeldText::HeldText(HeldText&& other) noexcept
    : memory(std::move(other.memory)), spill(std::exchange(other.spill, NO_FILE)),
      spilled(std::exchange(other.spilled, 0)), passes_on(other.passes_on),
      passed_on(std::exchange(other.passed_on, 0))
{
}

// The texts trade places, so that `other` closes what this one held.
HeldText& HeldText::operator=(HeldText&& other) noexcept
{
    std::swap(memory, other.memory);
    std::swap(spill, other.spill);
    std::swap(spilled, other.spilled);
    std::swap(passes_on, other.passes_on);
    std::swap(passed_on, other.passed_on);
    return *this;
}

HeldText::~HeldText()
{
    // A text that never overflowed, or was moved from, has no file to close.
    if (spill != NO_FILE)
        close_file(spill);
}

[[noreturn]] static void scratch_failed()
{
    std::fprintf(stderr, "ark_inspect: a record too large to hold in memory cannot be set aside in a scratch "
                         "file: %s\n", last_failure_reason().c_str());
    std::_Exit(OUTPUT_FAILED);
}

// Writes at the end of what the scratch file holds, which clear_held may
// have left longer than that.
static void write_spill(HeldText& held, std::string_view bytes)
{
    // The scratch file is opened at the first overflow and then reused.
    if (held.spill == NO_FILE && (held.spill = open_scratch_file()) == NO_FILE)
        scratch_failed();
    while (!bytes.empty()) {
        // A write may take only part of the bytes: if 60 of 100 go out, the next round writes the
        // other 40 from the advanced offset.
        std::ptrdiff_t written = write_to_file_at(held.spill, bytes.data(), bytes.size(), held.spilled);
        if (written <= 0)
            scratch_failed();
        held.spilled += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void move_out_of_memory(HeldText& held)
{
    if (held.passes_on) {
        write_out(held.memory);
        held.passed_on += held.memory.size();
    } else {
        write_spill(held, held.memory);
    }
    held.memory.clear();
}

std::uint64_t held_size(const HeldText& held)
{
    // Bytes passed on to standard output are not included.
    return held.spilled + held.memory.size();
}

void for_each_piece(const HeldText& held, const std::function<void(std::string_view)>& take)
{
    if (held.spilled != 0) {
        std::vector<unsigned char> piece(HELD_IN_MEMORY);
        for (std::uint64_t at = 0; at < held.spilled;) {
            // The last piece is cut at `spilled`, since the file may hold older bytes beyond it.
            std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), held.spilled - at));
            std::ptrdiff_t count = read_from_file_at(held.spill, piece.data(), size, at);
            if (count <= 0)
                scratch_failed();
            take(std::string_view(reinterpret_cast<const char*>(piece.data()), static_cast<std::size_t>(count)));
            at += static_cast<std::uint64_t>(count);
        }
    }
    if (!held.memory.empty())
        take(held.memory);
}

void write_held(const HeldText& held)
{
    for_each_piece(held, [](std::string_view piece) { write_out(piece); });
}

std::string whole_text(const HeldText& held)
{
    if (in_memory(held))
        return held.memory;
    std::string whole;
    for_each_piece(held, [&](std::string_view piece) { whole += piece; });
    return whole;
}

void clear_held(HeldText& held)
{
    held.memory.clear();
    // Resetting `spilled` makes the next overflow write from the file's start.
    held.spilled = held.passed_on = 0;
}
