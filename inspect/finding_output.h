// Printing findings as compilers print them, for people (FILE:LINE:COLUMN:
// SEVERITY: SUMMARY [code], then indented notes and help), or as JSON Lines
// for editors and scripts; with the files' summaries and the status line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "exit_status.h"
#include "inspection.h"

enum class FindingFormat { TEXT, JSON };

struct FindingStyle {
    FindingFormat format = FindingFormat::TEXT;
    bool color = false;
};

// Prints the inspection's findings in order; those of no file are labelled
// with the program's name.
void print_findings(std::FILE* to, const std::string& program, const Inspection& inspection,
                    const FindingStyle& style);

// A line for each data file read: its records and what became of them;
// and for a budget run, what the report came to.
void print_summary(std::FILE* to, const std::string& program, const Inspection& inspection, ExitStatus status,
                   const FindingStyle& style);

// "status N: " and what the status means, or that no status is predicted.
std::string status_words(std::optional<ExitStatus> predicted);

// The last line: the program, its status and what the status means, or
// that no status is predicted.
void print_status(std::FILE* to, const std::string& program, const Inspection& inspection,
                  std::optional<ExitStatus> status, const FindingStyle& style);
