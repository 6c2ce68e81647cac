// SPDX-License-Identifier: GPL-2.0-or-later
// What the runtime needs of the operating system beyond the standard library.
// One implementation per system under screen_runtime/platform/.
#pragma once

#include <cstdint>

namespace screen_runtime::detail {

// Gives the processor to another thread: a zero-length sleep.
void yield_processor();

// Whole seconds since local midnight by the wall clock.
std::int64_t wall_second_of_day();

// First thing in a run, before anything opens a file: standard input, output
// and error exist (a closed one is held by the null device, so no file or
// connection opened later can take its number and receive the program's
// messages), and a write to a pipe that has no reader fails with an error the
// writer reports instead of ending the process without a word.
void prepare_process();

// Turns SIGINT, SIGTERM and SIGHUP (or the console's close events) into a
// close request. A signal that was ignored when the process started stays
// ignored (nohup, background jobs).
void install_close_signals();

// Standard input read byte for byte, with no newline translation.
void set_binary_input();

}  // namespace screen_runtime::detail
