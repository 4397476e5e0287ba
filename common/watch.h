// ark_inspect runs the programs' own steps and is told, through functions
// declared beside each step, what they decide: which record is left out and
// why, where a line break is refused, which text is too wide. Each call
// stands under `if constexpr (WATCHED)`. The two programs are built without
// a watcher, so there the calls vanish and nothing defines the functions;
// ark_inspect builds the same sources once more with ARK_WATCHED defined,
// and defines them.
#pragma once

#ifdef ARK_WATCHED
inline constexpr bool WATCHED = true;
#else
inline constexpr bool WATCHED = false;
#endif

// What a budget item or a portfolio record comes to: a budget item counts,
// a portfolio record is listed, or why it gives nothing. The steps tell
// the first five; that the end of the file cut one short, ark_inspect
// finds for itself.
enum class Outcome { COUNTED, LISTED, EXCLUDED, NOT_LABEL, HELD, CUT_OFF };

constexpr bool gives_something(Outcome outcome)
{
    return outcome == Outcome::COUNTED || outcome == Outcome::LISTED;
}
