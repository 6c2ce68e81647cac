// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's side of the front-end interface: what a front end may tell
// the runtime or ask of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen_runtime/core/frontend.hpp"

namespace screen_runtime {

// Every call is safe from any thread and returns at once. A front end uses the
// host its start() and run() are handed; the_host() below is for the paths
// that have none to hand (a signal, a critical error).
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
    // status 1 (lost_output_status), after a critical error too.
    void output_lost();

    // Swaps the newest frame into `f` when it is newer than what `f` holds.
    bool take_frame(frame& f);
    // Text page 0 as it is now, for what a run leaves behind (the final page,
    // also on the way out of a critical error). Allocates nothing.
    void copy_page(std::array<std::uint8_t, page_bytes>& cells) const noexcept;
    std::string title_utf8() const;
    bool program_has_ended() const;
    bool close_requested() const;
    bool paused() const;
};

// The one host, for signal handlers and critical paths.
host& the_host();

// The errors that end the process at once, after their box: the runtime's
// own and a front end's lack of memory or threads, an integer division by zero.
enum class critical_error { out_of_memory, division_by_zero };

// Shows the error's box through the front end and ends the process (status 0,
// or lost_output_status once the final page was lost). Any thread.
[[noreturn]] void critical_exit(critical_error error) noexcept;

}  // namespace screen_runtime
