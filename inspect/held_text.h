// Bytes that an export writes later, or more than once: the text of a
// field, a record's rows not yet written. They are held in memory up to a
// bound and beyond it in a scratch file, so that the memory a run needs
// does not grow with the size of a record or of a field, however large.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "system.h"

// What stays in memory before the bytes held so far go to the scratch file.
inline constexpr std::size_t HELD_IN_MEMORY = 256 * 1024;

// The bytes held are those of the scratch file, then those in memory.
// Appending is done to `memory` directly, then settle() called.
// A text that is written to standard output in the end may instead pass
// on there what is beyond the bound, and hold only the rest.
struct HeldText {
    std::string memory;
    SystemFile spill = NO_FILE;
    std::uint64_t spilled = 0;
    bool passes_on = false;
    std::uint64_t passed_on = 0;  // bytes written to standard output so far

    HeldText() = default;
    HeldText(HeldText&& other) noexcept;
    HeldText& operator=(HeldText&& other) noexcept;
    ~HeldText();
};

// Moves the memory's bytes to the scratch file, or to standard output.
// A scratch file that cannot be made or written ends the run with status 74
// and the reason.
void move_out_of_memory(HeldText& held);

// Moves the memory's bytes out once they pass the bound.
inline void settle(HeldText& held)
{
    if (held.memory.size() >= HELD_IN_MEMORY)
        move_out_of_memory(held);
}

inline void hold(HeldText& held, std::string_view bytes)
{
    held.memory.append(bytes);
    settle(held);
}

std::uint64_t held_size(const HeldText& held);

// Whether all of it is in memory, where `memory` is the whole text.
inline bool in_memory(const HeldText& held)
{
    return held.spilled == 0;
}

// Gives the bytes in order, in pieces of at most HELD_IN_MEMORY bytes (the
// memory's bytes in one piece).
void for_each_piece(const HeldText& held, const std::function<void(std::string_view)>& take);

// Writes it to standard output.
void write_held(const HeldText& held);

// The whole of it, for a text that must be read at once.
std::string whole_text(const HeldText& held);

// Empties it, passed on bytes and all; the scratch file stays for its next
// bytes.
void clear_held(HeldText& held);
