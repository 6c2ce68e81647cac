// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmark driver: the program's own logic, run once on the runtime's
// program thread.
#pragma once

#include "screen_runtime/runtime.hpp"

namespace quarnelo {

// The driver's variables, all zero (the text empty) before the first statement.
struct driver_variables {
    double start_time = 0;
    double end_time = 0;
    float pass = 0;
    float byte_value = 0;
    float offset = 0;
    float read_back = 0;
    screen_runtime::Text key_text;
};

// Runs the 23 statements; never returns (it ends through end_program).
[[noreturn]] void run_benchmark();

// When set, the driver copies its variables here before each event check and
// before the end, so a test can see them. The copy is made only on those cold
// paths; the sweep itself keeps its variables to itself.
extern driver_variables* driver_inspection;

}  // namespace quarnelo
