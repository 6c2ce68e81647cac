// SPDX-License-Identifier: GPL-2.0-or-later
// The host a front end talks to: key presses, close requests and the frames
// the housekeeping thread publishes.
#include "screen_runtime/core/host.hpp"

#include <mutex>
#include <utility>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/state.hpp"

namespace screen_runtime {
namespace {

using detail::shared;

// Input travels from the front end to the program as atomic flags and queued keys; pictures travel
// back through a single slot that publish_frame fills and take_frame empties. A picture not taken
// in time is replaced by the next, so a slow front end skips frames. This mutex keeps the slot and
// its fresh flag in step.
std::mutex frame_mutex;
frame latest_frame;
bool latest_is_fresh = false;

host host_instance;

}  // namespace

host& the_host() { return host_instance; }

void host::press_key(std::uint8_t character, std::uint8_t scan_code) {
    bool was_paused = true;
    // Testing and clearing in one atomic step means that of two simultaneous presses only one ends
    // the pause; the other is queued.
    if (shared().paused.compare_exchange_strong(was_paused, false)) {
        detail::wake_program();  // the key that ends a pause is swallowed
        return;
    }
    detail::queue_key({character, scan_code});
    detail::wake_program();
}

void host::press_pause() {
    bool was_paused = true;
    if (shared().paused.compare_exchange_strong(was_paused, false)) {
        detail::wake_program();  // a second Pause is "another key"
        return;
    }
    shared().paused.store(true);
    detail::flag_pending();
}

void host::request_close() {
    detail::request_close_from_signal();
    detail::wake_program();
}

void host::end_of_input() {
    // Keys already queued are still delivered: read_key turns this flag into a close only once the
    // queue is empty.
    shared().input_ended.store(true);
    detail::wake_program();
}

void host::output_lost() { shared().output_lost.store(true); }

void host::copy_page(std::array<std::uint8_t, page_bytes>& cells) const noexcept {
    detail::copy_text_page(cells.data());
}

bool host::take_frame(frame& f) {
    std::lock_guard lock(frame_mutex);
    if (!latest_is_fresh)
        return false;
    // The caller's old frame goes into the slot, and the next publish_frame hands it on, so pixel
    // buffers circulate without being copied.
    std::swap(f, latest_frame);
    latest_is_fresh = false;
    return true;
}

std::string host::title_utf8() const {
    std::lock_guard lock(shared().title_mutex);
    return cp437_to_utf8(shared().title.view());
}

bool host::program_has_ended() const { return shared().program_ended.load(); }
bool host::close_requested() const { return shared().close_requested.load(); }
bool host::paused() const { return shared().paused.load(); }

namespace detail {

void publish_frame(frame& built) {
    {
        std::lock_guard lock(frame_mutex);
        // `built` comes back holding the slot's previous contents, which must be refilled before
        // it is published again.
        std::swap(latest_frame, built);
        latest_is_fresh = true;
    }
    // The lock is released by now, so a front end reacting at once can enter take_frame.
    if (frontend* front = shared().front)
        front->wake();
}

void forget_frames() {
    std::lock_guard lock(frame_mutex);
    latest_frame = frame{};
    latest_is_fresh = false;
}

}  // namespace detail
}  // namespace screen_runtime
