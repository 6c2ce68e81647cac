// SPDX-License-Identifier: GPL-2.0-or-later
// The reports around a run, for any program on the runtime: --json and
// --result-file (one JSON object on how the run went) and --runs N (the
// whole program N times, each in a fresh process, and the spread). A
// program's main() hands over to reports::run_program instead of the
// runtime's own run_program to offer them.
#pragma once

#include <optional>
#include <string>

#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/program.hpp"

namespace screen_runtime {

// A result the program showed: its value and the text it showed it as.
struct program_result {
    double seconds = 0;
    std::string text;  // code page 437, as on the screen
};

// What a program says about its run; each reader is optional. Without a
// result reader a run's measure is its wall time (and its CPU time beside it).
struct program_reporting {
    // Main thread, after the run: the result shown on the final page, if any.
    std::optional<program_result> (*result)(const page_characters& page) = nullptr;
    // Front end's thread, on a sampled page: for the headless progress line.
    progress_reader progress = nullptr;
};

namespace reports {

// The runtime's command line with --json, --result-file and --runs beside
// it; the same exit statuses, and 1 when a report cannot be written or one
// of the --runs failed.
int run_program(int argc, char** argv, program_function program, const program_identity& identity,
                const program_reporting& reporting = {});

// For a program that states no identity of its own: named after argv[0].
int run_program(int argc, char** argv, program_function program);

// The --help text with the reports' options.
std::string usage_text(const program_identity& identity);

}  // namespace reports
}  // namespace screen_runtime
