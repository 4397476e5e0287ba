// Files of the fuzz targets: a scratch data directory made once per process,
// and the check that ends a run whose invariant does not hold.
#pragma once

#include <string>
#include <string_view>

// The path of the named file in the scratch data directory.
std::string scratch_path(std::string_view name);

// Writes the bytes as the named file of the scratch data directory.
// @return the file's path
std::string data_file(std::string_view name, std::string_view bytes);

// Ends the process when an invariant does not hold, so that the fuzzer
// keeps the input.
void require(bool holds, const char* what);
