// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/headless/progress.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/headless/frontend.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace screen_runtime::headless {
namespace {

// Progress read from the page is drawn as one line on standard error, rewritten in place with
// carriage returns. Drawing and finishing share the mutex, while holding and erasing rely on the
// two atomics alone, so a report need not wait for a drawing thread. The width last drawn tells
// the next draw or erase how many columns to cover.
std::mutex line_mutex;
std::atomic<std::size_t> shown_width{0};  // columns the line takes now; 0: none shown
std::atomic<bool> held{false};

bool error_is_terminal() {
#ifdef _WIN32
    return _isatty(2) != 0;
#else
    return isatty(2) == 1;
#endif
}

// Overwrites the line shown with blanks and returns to its start.
void erase_shown() noexcept {
    // Taking the width and zeroing it in one step lets only one of two concurrent callers blank
    // the line.
    const std::size_t width = shown_width.exchange(0);
    if (width == 0)
        return;
    char blanks[160];
    // Two bytes are kept for the carriage returns: width 40 writes 42 bytes.
    const std::size_t size = width < sizeof blanks - 2 ? width : sizeof blanks - 2;
    blanks[0] = '\r';
    std::memset(blanks + 1, ' ', size);
    blanks[size + 1] = '\r';
    write_all(2, blanks, size + 2);
}

// Fractions are dropped from a minute up: 125.7 gives "2 min 05 s".
void format_duration(char* out, std::size_t size, double seconds) {
    if (seconds < 60)
        std::snprintf(out, size, "%.1f s", seconds);
    else
        std::snprintf(out, size, "%d min %02d s", static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
}

}  // namespace

progress_line::progress_line()
    : active_(current_options().progress != nullptr && error_is_terminal()), started_(std::chrono::steady_clock::now()) {}

void progress_line::update(host& h) {
    if (!active_ || !h.take_frame(frame_))
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - drawn_ < std::chrono::milliseconds(100))
        return;
    const std::optional<program_progress> progress = current_options().progress(page_characters(frame_.cells.data()));
    if (!progress || progress->total <= 0)
        return;
    // Set only once there is progress to show, so a page without any does not use up the interval.
    drawn_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const double fraction = static_cast<double>(progress->done) / static_cast<double>(progress->total);
    char elapsed_text[32], left_text[32] = "?";
    format_duration(elapsed_text, sizeof elapsed_text, elapsed);
    // Time left assumes a steady pace: 30 s for 25 of 100 gives 30 * 0.75 / 0.25 = 90 s. With
    // nothing done this would divide by zero, so "?" stays.
    if (progress->done > 0)
        format_duration(left_text, sizeof left_text, elapsed * (1 - fraction) / fraction);
    char line[160];
    int size = std::snprintf(line, sizeof line, "\rpass %ld of %ld  %5.1f %%  elapsed %s  left %s", progress->done,
                             progress->total, fraction * 100, elapsed_text, left_text);
    if (size <= 0)
        return;
    // The leading carriage return takes no column.
    std::size_t width = static_cast<std::size_t>(size) - 1;
    std::lock_guard lock(line_mutex);
    if (held.load())
        return;
    // Blanks over what a longer line before left behind.
    const std::size_t before = shown_width.load();
    while (width < before && static_cast<std::size_t>(size) < sizeof line - 1) {
        line[size++] = ' ';
        ++width;
    }
    write_all(2, line, static_cast<std::size_t>(size));
    shown_width.store(width);
}

void progress_line::finish() {
    if (!active_)
        return;
    // Cleared first, so the destructor's repeat call returns early.
    active_ = false;
    std::lock_guard lock(line_mutex);
    erase_shown();
}

namespace progress_output {

void hold() noexcept {
    // Raised before erasing, so an update yet to test it cannot redraw the line afterwards.
    held.store(true);
    erase_shown();
}

void resume() noexcept { held.store(false); }

}  // namespace progress_output
}  // namespace screen_runtime::headless
