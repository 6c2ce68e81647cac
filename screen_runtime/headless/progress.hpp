// SPDX-License-Identifier: GPL-2.0-or-later
// The headless run's progress on standard error when that is a terminal:
// the program's own progress as its page shows it, with the elapsed and the
// estimated time left, in one line rewritten in place. Read from the frames
// the housekeeping thread samples anyway, so the program does nothing more.
#pragma once

#include <chrono>
#include <cstddef>

#include "screen_runtime/core/frontend.hpp"

namespace screen_runtime {
class host;
}

namespace screen_runtime::headless {

class progress_line {
public:
    // Shows nothing unless standard error is a terminal and the program
    // tells where its progress is shown.
    progress_line();
    ~progress_line() { finish(); }

    bool active() const { return active_; }
    // Main thread, on each wake: takes the newest frame and redraws the line
    // at most every 100 ms.
    void update(host& h);
    // Main thread: the line goes, leaving the terminal as it was.
    void finish();

private:
    bool active_ = false;
    frame frame_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point drawn_{};
};

namespace progress_output {
// Any thread: clears the line and holds it back, for a report written to
// standard error (until resume). Safe on the way out of a critical error.
void hold() noexcept;
void resume() noexcept;
}  // namespace progress_output

}  // namespace screen_runtime::headless
