// SPDX-License-Identifier: GPL-2.0-or-later
// Runtime state that more than one thread touches, and the program thread's
// screen state. One program runs per process, so the state is one instance.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "screen_runtime/core/text_page.hpp"
#include "screen_runtime/runtime.hpp"

namespace screen_runtime {
class frontend;
struct frame;
}

namespace screen_runtime::detail {

// Thrown on the program thread to end the program; caught where the runtime
// started it, so every thread is joined before the process exits.
struct program_ended {
    int status;
};

struct screen_state {  // program thread only
    int row = 1;
    int column = 1;
    bool move_held = false;  // a piece ended in the last column
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    int region_top = 1;
    int region_bottom = print_region_rows;

    // The attribute of new text and blanks, from the current colours.
    std::uint8_t attribute() const {
        return static_cast<std::uint8_t>((background & 7) * 16 + ((foreground & 16) ? 128 : 0) +
                                         (foreground & 15));
    }
};

struct shared_state {
    std::atomic<bool> close_requested{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> input_ended{false};  // the key source has no more keys
    std::atomic<bool> program_ended{false};
    std::atomic<int> exit_status{0};
    std::atomic<bool> output_lost{false};  // the front end could not deliver the page

    // Wakes the program thread where it waits: a pause, the end prompt.
    std::mutex wait_mutex;
    std::condition_variable program_wakeup;

    std::mutex title_mutex;
    Text title{"Untitled"};

    frontend* front = nullptr;
};

screen_state& screen();
shared_state& shared();

// Fresh state for a new run (and for each test): memory image, screen, keys,
// flags. The front end may be null where nothing is shown. A run keeps a
// close request that arrived before it (a signal during start-up).
void reset_runtime(frontend* front, bool keep_close_request = false);

// The text screen as a run starts: every page blank in attribute 07h, the
// cursor and colours at their start, the segment window at 0.
void set_up_screen();

// Sets the pending-event flag after its cause is recorded.
inline void flag_pending() { pending_events.store(true, std::memory_order_seq_cst); }

// Called after every line end when set: lets a test watch the screen at the
// moments the program finishes a line, without touching the program.
extern void (*line_end_observer)();

// Ends the program with a status: never returns.
[[noreturn]] void end_now(int status);

// Wakes program-thread waits; safe from any thread but a signal handler.
void wake_program();

// A close request that only sets flags, so a signal handler may make it; the
// housekeeping thread wakes whatever waits.
void request_close_from_signal() noexcept;

// The newest frame, for host::take_frame: published by the housekeeping
// thread, forgotten when a run starts.
void publish_frame(frame& built);
void forget_frames();

}  // namespace screen_runtime::detail
