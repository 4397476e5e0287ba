// ark_inspect's standard output, checked: a write, the flush or the close
// that fails ends the run, so that an output cut short never ends with
// status 0. A pipe whose reader has gone ends it as it ends cat, by
// SIGPIPE; any other failure with OUTPUT_FAILED and the system's reason.
#pragma once

#include <string_view>

// The status of a run whose standard output could not be written in full
// (EX_IOERR of sysexits.h).
inline constexpr int OUTPUT_FAILED = 74;

// Writes the bytes as they are, zero bytes too.
void write_out(std::string_view text);

// Ends the run if a write to standard output has failed since it began:
// after what is printed with the stdio functions.
void check_output();

// Flushes and closes standard output.
// @return the status, or ends the run where standard output fails
int end_output(int status);
