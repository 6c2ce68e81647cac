// SPDX-License-Identifier: GPL-2.0-or-later
// The main thread's loop: SDL's events, the wakes of other threads, the
// frames and title they leave, and when to repaint.
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/sdl2/frontend.hpp"

namespace screen_runtime::sdl2 {
namespace {

// Repaints are at most this far apart while the picture changes: about 60 a second.
constexpr Uint32 repaint_interval_ms = 16;
// How long a key-down waits for its text before it counts as typing nothing.
constexpr int text_grace_ms = 10;
// Without a display connection to wait on, how often the loop looks for wakes.
constexpr int wake_check_ms = 10;

}  // namespace

Uint32 event_window(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    default: return 0;
    }
}

void frontend::wake() {
    // A byte in the pipe is enough; a full pipe already holds a wake.
    if (wake_pipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wake_pipe_[1], &byte, 1);
    }
}

void frontend::drain_wakes() {
    char bytes[64];
    while (read(wake_pipe_[0], bytes, sizeof bytes) > 0) {
    }
}

// Returns once an event or a wake may be waiting, or after timeout_ms (-1: no limit).
void frontend::wait_for_events(int timeout_ms) {
    // Reads what the connection holds into SDL's queue, so that nothing
    // waits in Xlib's buffer while we sleep on the socket.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        return;
    if (wayland_.attached()) {
        // Buffers given back wake us too; a frame waiting for one is painted next turn.
        wayland_.dispatch();
        wl_display* display = wayland_.display();
        // Events SDL's pump has queued but not run: the socket would not show them.
        if (wl_display_prepare_read(display) != 0)
            return;
        wl_display_flush(display);
        pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {wayland_.fd(), POLLIN, 0}};
        poll(fds, 2, timeout_ms);
        wl_display_cancel_read(display);  // SDL's next pump reads what came
        return;
    }
    if (x11_.fd() >= 0) {
        if (x11_.holds_events())
            return;
        pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {x11_.fd(), POLLIN, 0}};
        poll(fds, 2, timeout_ms);
        return;
    }
    // Another driver: its own wait, a few milliseconds at a time.
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        pollfd wakes{wake_pipe_[0], POLLIN, 0};
        if (poll(&wakes, 1, 0) > 0)
            return;
        int slice = wake_check_ms;
        if (timeout_ms >= 0) {
            const int left = timeout_ms - static_cast<int>(SDL_GetTicks() - start);
            if (left <= 0)
                return;
            slice = left < slice ? left : slice;
        }
        if (SDL_WaitEventTimeout(nullptr, slice) == 1)
            return;
    }
}

int frontend::wait_timeout() const {
    if (keys_.waiting_for_text())
        return text_grace_ms;
    if (!repaint_due_)
        return -1;  // nothing to do until an event or a wake
    const Uint32 since = SDL_GetTicks() - last_paint_;
    return since >= repaint_interval_ms ? 0 : static_cast<int>(repaint_interval_ms - since);
}

bool frontend::keep_running(host& h) {
    std::lock_guard lock(box_mutex_);
    // A critical report keeps the loop (and its box) up: its thread ends the process.
    if (h.program_has_ended() && !critical_) {
        loop_ = loop_state::after;
        box_answered_.notify_all();
        return false;
    }
    return true;
}

void frontend::loop(host& h) {
    {
        std::lock_guard lock(box_mutex_);
        loop_ = loop_state::running;
    }
    drain_wakes();
    take_news(h);
    if (const std::string why = open_window(h); !why.empty()) {
        std::fprintf(stderr, "quarnelo: %s\n", why.c_str());
        h.request_close();
        std::lock_guard lock(box_mutex_);
        loop_ = loop_state::after;
        box_answered_.notify_all();
        return;
    }
    paint();  // the current page at once, not a black window
    // Whatever another thread changes, it writes a wake after the change:
    // taking the wakes before looking at the state loses none.
    for (;;) {
        drain_wakes();
        if (!keep_running(h))
            break;
        const bool any = take_events(h);
        take_news(h);
        serve_boxes();
        if (full_screen_switch_due_) {
            full_screen_switch_due_ = false;
            // A window on its way out has no use for a switch, which may
            // take a window manager's round trips.
            if (!h.close_requested())
                toggle_fullscreen();
        }
        if (paint_now_ || (repaint_due_ && SDL_GetTicks() - last_paint_ >= repaint_interval_ms))
            paint();
        if (keys_.waiting_for_text() && !any) {
            keys_.settle();  // a turn with no event after the grace: the key typed nothing
            continue;
        }
        wait_for_events(wait_timeout());
    }
    question_box_.close();
    critical_box_.close();
}

// What the display had sent by now, and no more: events that arrive
// meanwhile wait for the next turn, so a stream of them cannot hold off the
// paint or the wait. Window events only mark what they need (a paint, a
// switch of full screen), done once after all of them: a close or a key
// behind a burst of resizes or Alt+Enter presses is taken at once, not
// after a paint or a switch for each.
bool frontend::take_events(host& h) {
    SDL_PumpEvents();
    bool any = false;
    SDL_Event events[64];
    for (int n; (n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;) {
        for (int i = 0; i < n; ++i)
            handle(events[i], h);
        any = true;
    }
    return any;
}

void frontend::take_news(host& h) {
    if (h.take_frame(shown_))
        repaint_due_ = true;
    if (std::string title = h.title_utf8(); title != title_) {
        title_ = std::move(title);
        if (window_)
            SDL_SetWindowTitle(window_, title_.c_str());
    }
}

void frontend::handle(const SDL_Event& event, host& h) {
    if (box_event(event))
        return;
    switch (event.type) {
    case SDL_QUIT:
        h.request_close();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == window_id_)
            handle_window_event(event.window, h);
        break;
    case SDL_KEYDOWN:
        if (box_key(event))
            break;
        // Keys sent to an unfocused window (or to nothing) add nothing.
        if (event.key.windowID != window_id_ || !focused_)
            break;
        // Alt+Enter switches full screen and is no key of the program's;
        // Alt+Enter on the keypad stays one.
        if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) &&
            !(event.key.keysym.mod & (KMOD_CTRL | KMOD_SHIFT))) {
            if (!event.key.repeat)  // two presses not yet carried out are none
                full_screen_switch_due_ = !full_screen_switch_due_;
            break;
        }
        keys_sink_.accepting = true;
        keys_.key_down(event.key.keysym.scancode, event.key.keysym.mod);
        break;
    case SDL_TEXTINPUT:
        if (event.text.windowID == window_id_ && focused_)
            keys_.text(event.text.text);
        break;
    default:
        break;
    }
}

void frontend::handle_window_event(const SDL_WindowEvent& event, host& h) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        h.request_close();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        keys_.settle();
        focused_ = false;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        paint_now_ = true;  // covered or restored areas come back this turn
        break;
    default:
        break;
    }
}

}  // namespace screen_runtime::sdl2
