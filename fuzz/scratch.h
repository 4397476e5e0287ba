// Files of the fuzz targets: a scratch data directory made for each input,
// and the check that ends a run whose invariant does not hold.
#pragma once

#include <string>
#include <string_view>

// The path of the named file in the scratch data directory.
std::string scratch_path(std::string_view name);

// Removes the scratch data directory with its files; the next input that
// needs one gets a new one. Each input ends with it, and so does the process.
void remove_scratch();

// Writes the bytes as the named file of the scratch data directory.
// @return the file's path
std::string data_file(std::string_view name, std::string_view bytes);

// Ends the process when an invariant does not hold, so that the fuzzer
// keeps the input.
void require(bool holds, const char* what);
