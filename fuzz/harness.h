// What the fuzz targets share: output captured in memory, scripted
// free-space answers, and data files made from the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exit_status.h"
#include "input_file.h"
#include "scratch.h"

// A fuzzer input for a program run. Byte 0 says whether the secondary file
// is read (bit 0) and how often the free-space guard refuses (bits 1 to 7,
// 0 for never); bytes 1 and 2 give the length of the primary file; its bytes
// follow, then the secondary file's.
struct RunInput {
    bool with_secondary;
    unsigned refuse_every;
    std::string_view primary;
    std::string_view secondary;
};

// Splits the input and starts a run: the free-space guard will refuse every
// query whose number is a multiple of input.refuse_every (never for 0), and
// the output so far is forgotten.
// @return false, starting nothing, when the input is too short to say anything
bool start_fuzz_run(const std::uint8_t* data, std::size_t size, RunInput& input);

// Whether any query of this run was refused.
bool guard_refused();

// Everything the run has written to its output.
const std::string& captured_output();

// Opens the output as the programs do; its bytes end up in captured_output().
void open_fuzz_output();

// An open data file that is closed again when it goes.
struct OpenFile {
    InputFile file;
    explicit OpenFile(const std::string& path);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};
