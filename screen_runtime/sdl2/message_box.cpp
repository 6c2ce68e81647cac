// SPDX-License-Identifier: GPL-2.0-or-later
// Failure reports and critical errors in boxes of our own.
//
// A box is a second window that the main thread's loop runs beside the
// screen, drawn with the screen's font. The thread that asks waits for the
// loop's answer and gives up within a few tens of milliseconds of a close
// request; the loop then takes the box down. No other process and no other
// thread ever touches the display, so a box cannot outlive the program nor
// be left behind by it.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/sdl2/frontend.hpp"

namespace screen_runtime::sdl2 {

using namespace std::chrono_literals;

void report_on_stderr(const char* title, const char* text, const char* outcome) noexcept {
    const auto put = [](const char* s) { write_all(2, s, std::strlen(s)); };
    put("quarnelo: ");
    put(title);
    put(": ");
    for (const char* p = text; *p; ++p)
        write_all(2, *p == '\n' ? " / " : p, *p == '\n' ? 3 : 1);
    put(" (");
    put(outcome);
    put(")\n");
}


// The loop's side. Runs on the main thread between its waits.
void frontend::serve_boxes() {
    std::lock_guard lock(box_mutex_);
    const struct {
        sdl2::box_request* request;
        sdl2::box_window& window;
    } slots[] = {{critical_, critical_box_}, {question_, question_box_}};
    for (const auto& slot : slots) {
        sdl2::box_request* r = slot.request;
        if (r && r->result == sdl2::box_request::waiting && !slot.window.is_open()) {
            if (!slot.window.open(window_, r->critical, r->title, r->text, r->buttons, r->button_count)) {
                std::snprintf(r->error, sizeof r->error, "%s", SDL_GetError());
                r->result = sdl2::box_request::no_box;
                box_answered_.notify_all();
            }
        }
        if (slot.window.is_open() && (!r || r->result != sdl2::box_request::waiting)) {
            slot.window.close();  // answered, or given up on by its thread
            give_focus_back();
        }
    }
}

// With no window manager the focus would go nowhere when a box goes.
void frontend::give_focus_back() {
    if (window_ && !critical_box_.is_open() && !question_box_.is_open()) {
        SDL_RaiseWindow(window_);
        SDL_SetWindowInputFocus(window_);
    }
}

bool frontend::box_event(const SDL_Event& event) {
    const Uint32 id = sdl2::event_window(event);
    for (sdl2::box_window* box : {&critical_box_, &question_box_}) {
        if (!box->is_open() || id != box->id() || event.type == SDL_KEYDOWN)
            continue;
        if (box->handle(event))
            answer_box(*box);
        return true;
    }
    return false;
}

// While a box is up, keys go to it whichever window has the focus; the
// close keys still close.
bool frontend::box_key(const SDL_Event& event) {
    sdl2::box_window* box = critical_box_.is_open() ? &critical_box_ : question_box_.is_open() ? &question_box_ : nullptr;
    if (!box)
        return false;
    if (box->take_key(event.key.keysym.sym)) {
        if (box->chosen() >= 0)
            answer_box(*box);
    } else {
        keys_sink_.accepting = false;
        keys_.key_down(event.key.keysym.scancode, event.key.keysym.mod);
    }
    return true;
}

void frontend::answer_box(sdl2::box_window& box) {
    {
        std::lock_guard lock(box_mutex_);
        sdl2::box_request* r = &box == &critical_box_ ? critical_ : question_;
        if (r && r->result == sdl2::box_request::waiting)
            r->result = box.chosen();
        box_answered_.notify_all();
    }
    box.close();
    give_focus_back();
}

int frontend::wait_for_box(sdl2::box_request& request, sdl2::box_request*& slot) {
    host& h = *host_;
    {
        std::lock_guard lock(box_mutex_);
        if (loop_ == loop_state::after || slot) {
            std::snprintf(request.error, sizeof request.error, "the window has closed");
            return sdl2::box_request::no_box;
        }
        slot = &request;
    }
    wake();
    int result;
    {
        std::unique_lock lock(box_mutex_);
        // Looks at the close flag itself: the thread that would pass a
        // close on may be the one waiting here.
        while (request.result == sdl2::box_request::waiting && loop_ != loop_state::after &&
               !h.close_requested())
            box_answered_.wait_for(lock, 20ms);
        result = request.result;
        slot = nullptr;
    }
    wake();  // the loop takes the box down
    if (result == sdl2::box_request::waiting) {
        if (h.close_requested())
            return -2;
        std::snprintf(request.error, sizeof request.error, "the window has closed");
        return sdl2::box_request::no_box;
    }
    return result;
}

answer frontend::ask_yes_no(const std::string& title, const std::string& text) {
    static const char* const buttons[] = {"Yes", "No"};
    sdl2::box_request request{title.c_str(), text.c_str(), buttons, 2, false};
    const int chosen = wait_for_box(request, question_);
    if (chosen == -2)
        return answer::closed;
    if (chosen < 0) {
        const std::string outcome = std::string("no message box: ") + request.error + "; answered No";
        sdl2::report_on_stderr(title.c_str(), text.c_str(), outcome.c_str());
        return answer::no;
    }
    return chosen == 0 ? answer::yes : answer::no;
}

int frontend::critical_on_main_thread(const char* title, const char* text) noexcept {
    static const char* const buttons[] = {"OK"};
    host& h = the_host();
    sdl2::box_window& box = critical_box_;
    if (!box.open(window_, true, title, text, buttons, 1))
        return sdl2::box_request::no_box;
    while (!h.close_requested()) {
        SDL_Event event;
        while (SDL_PollEvent(&event) == 1) {
            if (event.type == SDL_KEYDOWN) {
                if (box.take_key(event.key.keysym.sym)) {
                    if (box.chosen() >= 0)
                        return 0;
                } else {
                    keys_sink_.accepting = false;
                    keys_.key_down(event.key.keysym.scancode, event.key.keysym.mod);
                }
            } else if (sdl2::event_window(event) == box.id()) {
                if (box.handle(event))
                    return 0;
            } else if (event.type == SDL_QUIT ||
                       (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                return -2;
            }
        }
        drain_wakes();
        if (x11_.fd() >= 0) {
            SDL_PumpEvents();
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
                x11_.holds_events())
                continue;
            pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {x11_.fd(), POLLIN, 0}};
            poll(fds, 2, 20);  // a signal's close shows in the flag: look at it now and then
        } else {
            SDL_WaitEventTimeout(nullptr, 20);
        }
    }
    return -2;
}

void frontend::show_critical(const char* title, const char* text) noexcept {
    static const char* const buttons[] = {"OK"};
    int chosen = sdl2::box_request::no_box;
    sdl2::box_request request{title, text, buttons, 1, true};
    if (std::this_thread::get_id() == main_thread_) {
        chosen = critical_on_main_thread(title, text);
        if (chosen == sdl2::box_request::no_box)
            std::snprintf(request.error, sizeof request.error, "%s", SDL_GetError());
    } else {
        chosen = wait_for_box(request, critical_);
    }
    if (chosen == sdl2::box_request::no_box) {
        char outcome[sizeof request.error + 32];
        std::snprintf(outcome, sizeof outcome, "no message box: %s", request.error);
        sdl2::report_on_stderr(title, text, outcome);
    }
}

}  // namespace screen_runtime::sdl2
