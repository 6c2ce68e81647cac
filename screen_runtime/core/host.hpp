// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's side of the front-end interface, and the runs themselves.
#pragma once

#include <cstdint>
#include <string>

#include "screen_runtime/core/clock.hpp"
#include "screen_runtime/core/frontend.hpp"

namespace screen_runtime {

using program_function = void (*)();

// What a front end may tell the runtime or ask of it. Every call is safe from
// any thread and returns at once.
class host {
public:
    // A key press with its character code and scan code. A press while paused
    // ends the pause and is swallowed; a press that finds the queue full is dropped.
    void press_key(std::uint8_t character, std::uint8_t scan_code);
    // Pause (or Ctrl+Num Lock): the program holds at its next test until a key.
    void press_pause();
    // The close button, Alt+F4, Ctrl+Break, a signal: the program ends with status 0.
    void request_close();
    // The key source has ended; waiting for a key then means waiting forever.
    void end_of_input();
    // What the run leaves behind (the final page) could not be written; the
    // front end has said so on standard error. The process then ends with
    // lost_output_status, a critical error too.
    void output_lost();

    // Swaps the newest frame into `f` when it is newer than what `f` holds.
    bool take_frame(frame& f);
    std::string title_utf8() const;
    bool program_has_ended() const;
    bool close_requested() const;
    bool paused() const;
};

host& the_host();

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

namespace detail {
// Shows a critical error box and ends the process with status 0 at once.
[[noreturn]] void critical_exit(const char* title, const char* text) noexcept;
// Only flags, so a signal handler may call it; the housekeeping thread wakes
// whatever waits.
void request_close_from_signal() noexcept;
}  // namespace detail

}  // namespace screen_runtime
