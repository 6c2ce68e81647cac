// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop window: SDL2 on the main thread, the picture the housekeeping
// thread builds, keys from SDL's key and text events, failure reports and
// critical errors in boxes of our own that the main thread's loop runs.
//
// Only the main thread touches SDL or the display. Other threads reach the
// loop through a pipe it waits on beside the display connection, so a wake
// never sends anything to the display and cannot arrive at a window that
// has gone.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/sdl2/keys.hpp"
#include "screen_runtime/sdl2/message_box.hpp"
#include "screen_runtime/sdl2/wayland_display.hpp"
#include "screen_runtime/sdl2/x11_display.hpp"

namespace screen_runtime::sdl2 {

// The window a mouse, key or window event belongs to; 0 for others.
Uint32 event_window(const SDL_Event& event);

// The largest whole factor at which the page fits the screen's usable
// area; 0 when no display opens. The window's bootstrap record's.
int largest_window_scale_here();

class frontend final : public screen_runtime::frontend {
public:
    frontend();
    ~frontend() override;
    std::string start(host& h) override;
    void run(host& h) override;
    void wake() override;
    answer ask_yes_no(const std::string& title, const std::string& text) override;
    void show_critical(const char* title, const char* text) noexcept override;
    void stop() override;
    bool wants_pixels() const override { return true; }

private:
    enum class loop_state { before, running, after };

    // event_loop.cpp
    void loop(host& h);
    bool take_events(host& h);
    void wait_for_events(int timeout_ms);
    void drain_wakes();
    void handle(const SDL_Event& event, host& h);
    void handle_window_event(const SDL_WindowEvent& event, host& h);
    void take_news(host& h);
    int wait_timeout() const;
    bool keep_running(host& h);
    // window.cpp
    std::string open_window(host& h);
    void paint();
    void show_surface();
    void toggle_fullscreen();
    void close_window();
    // message_box.cpp
    bool box_key(const SDL_Event& event);
    // The main loop's side of the boxes: shows asked-for ones, takes down
    // those no longer waited for, passes their events on.
    void serve_boxes();
    bool box_event(const SDL_Event& event);
    void answer_box(sdl2::box_window& box);
    void give_focus_back();
    // A box asked for by another thread: waits for the answer, or gives up
    // on a close request or when the loop has ended. Returns the button,
    // box_request::no_box, or -2 for a close.
    int wait_for_box(sdl2::box_request& request, sdl2::box_request*& slot);
    int critical_on_main_thread(const char* title, const char* text) noexcept;

    SDL_Window* window_ = nullptr;
    Uint32 window_id_ = 0;
    x11_connection x11_;  // attached when the driver is X11
    wayland_frames wayland_;  // attached when it is Wayland
    int wake_pipe_[2] = {-1, -1};
    std::thread::id main_thread_;
    frame shown_;
    std::string title_;
    bool repaint_due_ = true;   // a new frame: painted at most every repaint interval
    bool paint_now_ = false;    // an exposed or resized window: painted this turn
    bool full_screen_switch_due_ = false;
    Uint32 last_paint_ = 0;
    bool focused_ = false;
    host* host_ = nullptr;  // the one start() was handed
    sdl2::host_keys keys_sink_;
    sdl2::key_reader keys_{keys_sink_};

    std::mutex box_mutex_;
    std::condition_variable box_answered_;
    loop_state loop_ = loop_state::before;
    sdl2::box_request* question_ = nullptr;
    sdl2::box_request* critical_ = nullptr;
    sdl2::box_window question_box_;
    sdl2::box_window critical_box_;
};

extern const frontend_bootstrap bootstrap;

}  // namespace screen_runtime::sdl2
