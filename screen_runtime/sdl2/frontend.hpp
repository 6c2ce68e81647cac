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

struct _XDisplay;  // Xlib's, named here without its macros

namespace screen_runtime::sdl2 {

// A message box: a window of ours with the text in the screen's font and a
// row of buttons (the first answers Return, the last Escape and the window's
// close button). Allocates nothing of its own, so it can report exhausted
// memory.
class box_window {
public:
    ~box_window() { close(); }
    // False when SDL could not make the window (SDL_GetError says why).
    bool open(SDL_Window* parent, bool critical, const char* title, const char* text,
              const char* const* buttons, int button_count);
    void close();
    bool is_open() const { return window_ != nullptr; }
    Uint32 id() const { return id_; }
    // An event for this box; true once a button has been chosen.
    bool handle(const SDL_Event& event);
    // A key for whichever window has focus while the box is up; true if taken.
    bool take_key(SDL_Keycode key);
    int chosen() const { return chosen_; }
    void paint();

private:
    SDL_Rect button_rect(int i) const;
    int button_at(int x, int y) const;

    SDL_Window* window_ = nullptr;
    Uint32 id_ = 0;
    bool critical_ = false;
    char text_[1024] = "";
    const char* const* buttons_ = nullptr;
    int button_count_ = 0;
    int selected_ = 0;
    int chosen_ = -1;
    int width_ = 0, height_ = 0;
};

// A box a thread waits on; the main loop shows it and records the answer.
struct box_request {
    const char* title;
    const char* text;
    const char* const* buttons;
    int button_count;
    bool critical;
    int result = waiting;  // a button, or no_box
    char error[160] = "";  // why no box could be shown
    static constexpr int waiting = -3;
    static constexpr int no_box = -1;
};

// The window a mouse, key or window event belongs to; 0 for others.
Uint32 event_window(const SDL_Event& event);

// The largest whole factor at which the page fits the screen's usable
// area; 0 when no display opens. The window's bootstrap record's.
int largest_window_scale_here();
// The factor the window opens at: --scale's, else the desktop's pixel
// density's, within what the screen holds.
int opening_scale();
// The 640x400 picture into the whole surface: centred at the largest whole
// factor that fits, black around it.
void paint_page(SDL_Surface* surface, const std::uint32_t* picture);

// Writes a report that no box could show to standard error.
void report_on_stderr(const char* title, const char* text, const char* outcome) noexcept;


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

    void loop(host& h);
    std::string open_window(host& h);
    void wait_for_events(int timeout_ms);
    void drain_wakes();
    void handle(const SDL_Event& event, host& h);
    void handle_window_event(const SDL_WindowEvent& event, host& h);
    void take_news(host& h);
    void paint();
    void toggle_fullscreen();
    int wait_timeout() const;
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
    bool keep_running(host& h);

    SDL_Window* window_ = nullptr;
    Uint32 window_id_ = 0;
    _XDisplay* display_ = nullptr;  // the X connection, when the driver is X11
    int display_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::thread::id main_thread_;
    frame shown_;
    std::string title_;
    bool repaint_due_ = true;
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
