// Progress on a terminal: a file that takes more than about a second shows
// how far the run has read it, on standard error.
#include "progress.h"

#include <chrono>
#include <cstdio>

#include "system.h"
#include "text_escape.h"

using Clock = std::chrono::steady_clock;

static constexpr auto FIRST_SHOWN = std::chrono::seconds(1);
static constexpr auto SHOWN_EVERY = std::chrono::milliseconds(200);
static constexpr std::uint64_t CALLS_BETWEEN_LOOKS = 1 << 16;

static std::uint64_t calls = 0;
static Clock::time_point started = Clock::now();
static Clock::time_point last_shown{};
static int shown_width = 0;  // of the progress line on the terminal, 0: none

void note_progress(const InspectedFile& file, std::uint64_t offset)
{
    if (++calls % CALLS_BETWEEN_LOOKS != 0 || file.size == 0)
        return;
    static const bool terminal = is_terminal(stderr);
    Clock::time_point now = Clock::now();
    if (!terminal || now - started < FIRST_SHOWN || now - last_shown < SHOWN_EVERY)
        return;
    last_shown = now;
    shown_width = std::fprintf(stderr, "\r%s: %3d%%", terminal_text(file.path).c_str(),
                               static_cast<int>(offset * 100 / file.size));
    std::fflush(stderr);
}

void end_progress()
{
    if (shown_width > 0)
        std::fprintf(stderr, "\r%*s\r", shown_width, "");
    shown_width = 0;
}
