// SPDX-License-Identifier: GPL-2.0-or-later
// A run of a program on a front end, from start-up to the exit status.
#pragma once

#include "screen_runtime/core/clock.hpp"
#include "screen_runtime/core/frontend.hpp"

namespace screen_runtime {

using program_function = void (*)();

// The exit status of a run whose final page was lost, instead of 0.
inline constexpr int lost_output_status = 1;
// The exit status when the runtime itself failed (an unexpected exception).
inline constexpr int internal_error_status = 70;

// Start-up, the program thread, the housekeeping threads and the front end's
// event loop on the calling (main) thread; returns the exit status once every
// thread the run started has been joined. In order: the front end starts
// (showing nothing yet), the wall-clock second changes (a close request ends
// the run there, before the program starts), the time of day is recorded, the
// key queue emptied, the screen set up, the threads started, and the front
// end's loop runs. Lack of memory or threads is the "Out of memory" critical
// error at any of these steps.
int run_on(frontend& front, time_source& clock, program_function program);

}  // namespace screen_runtime
