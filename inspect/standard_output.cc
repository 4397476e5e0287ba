// ark_inspect's standard output, checked.
#include "standard_output.h"

#include <cstdio>
#include <cstdlib>

#include "system.h"

// What was written stays; nothing more is tried.
[[noreturn]] static void output_failed()
{
    if (broken_pipe())
        end_by_broken_pipe();
    std::fprintf(stderr, "ark_inspect: standard output: %s\n", last_failure_reason().c_str());
    // Unlike exit, _Exit runs no atexit handlers or static destructors.
    std::_Exit(OUTPUT_FAILED);
}

void write_out(std::string_view text)
{
    // A full count may only mean that the bytes are buffered; a failure to write them can then
    // surface as late as end_output.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        output_failed();
}

void check_output()
{
    if (std::ferror(stdout))
        output_failed();
}

int end_output(int status)
{
    // ferror catches an earlier failed write that a flush succeeding now would hide; fclose comes
    // last because the stream cannot be used after it.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0)
        output_failed();
    return status;
}
