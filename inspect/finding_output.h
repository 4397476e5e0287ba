// Printing findings as editors and terminals read them:
// FILE:LINE:COLUMN: SEVERITY: MESSAGE.
#pragma once

#include <cstdio>
#include <string>

// Prints the inspection's findings in order; those of no file are labelled
// with the program's name.
void print_findings(std::FILE* to, const std::string& program);
