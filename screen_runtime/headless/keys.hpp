// SPDX-License-Identifier: GPL-2.0-or-later
// Standard input as the headless key source. A reader thread turns each byte
// into a key press, or into the answer of an open failure report.
#pragma once

#include <chrono>

namespace screen_runtime {

class host;

namespace headless {

// Starts the reader once per process; it lives until the process ends,
// blocked in a read, so it is never joined. A terminal on standard input is
// set to give each byte as it is typed, unechoed, until the process ends.
void start_key_reader(host& h);

// Sets standard input's terminal back as it was; the exit does it too, this
// is for the ways out that skip the exit handlers. Any thread.
void give_terminal_back() noexcept;

// Waits for the next input byte as a report's answer: the byte, -1 when input
// has ended, -2 when a close was requested first (checked every few ms).
int next_answer_byte(const host& h);

}  // namespace headless
}  // namespace screen_runtime
