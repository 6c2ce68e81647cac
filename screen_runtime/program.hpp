// SPDX-License-Identifier: GPL-2.0-or-later
// How a program starts on the runtime: its main() hands over to run_program.
#pragma once

#include <string>

#include "screen_runtime/core/run.hpp"
#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/program_identity.hpp"

namespace screen_runtime {

// Reads the command line, picks a front end and runs the program on it.
// Returns the process's exit status: 2 for a wrong command line, 1 when
// --help or --version cannot be written or no front end can run.
int run_program(int argc, char** argv, program_function program, const program_identity& identity);

// The same, for a program that tells the runtime where it shows its result
// and its progress: for --json, --result-file, --runs and the headless
// progress line on a terminal.
int run_program(int argc, char** argv, program_function program, const program_identity& identity,
                const program_reporting& reporting);

// For a program that states no identity of its own (the test programs): named
// after argv[0], with no version, copyright, licence or bug-report lines.
int run_program(int argc, char** argv, program_function program);

// The --help text, listing the front ends of this build.
std::string usage_text(const program_identity& identity);

// The --version text: name and version, copyright, licence.
std::string version_text(const program_identity& identity);

}  // namespace screen_runtime
