// How a program starts on the runtime: its main() hands over to run_program.
#pragma once

#include <string>

#include "screen_runtime/core/host.hpp"

namespace screen_runtime {

// Reads the command line, picks a front end and runs the program on it.
// Returns the process's exit status.
int run_program(int argc, char** argv, program_function program);

// The --help text, listing the front ends of this build.
std::string usage_text();

}  // namespace screen_runtime
