// ark_inspect check: runs a program's own steps on its arguments without
// making or changing its output, explains what they found, and gives the
// status the program would give.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_status.h"

// Whether the name is one of the two programs check can run.
bool is_checked_program(const std::string& name);

// Runs the program's steps on its arguments without making or changing
// its output, and gathers the findings that explain what they did (and,
// with keep_report, the texts of each report line).
// @return the status the program would end with
ExitStatus dry_run(const std::string& program, const std::vector<std::string>& words, bool verbose,
                   bool keep_report = false);

// The check's last line: the program, its status and what the status means.
void print_status(std::FILE* to, const std::string& program, ExitStatus status);

// Runs the check and prints its findings, summary and status line.
// @return the status the program would end with
ExitStatus check(const std::string& program, const std::vector<std::string>& words, bool verbose);
