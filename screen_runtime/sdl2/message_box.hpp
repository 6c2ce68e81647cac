// SPDX-License-Identifier: GPL-2.0-or-later
// The message boxes' types: the box window the main thread's loop runs, and
// the request through which another thread asks for one.
#pragma once

#include <SDL.h>

#include "screen_runtime/sdl2/wayland_display.hpp"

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
    wayland_frames frames_;  // its pixels on a Wayland display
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

// Writes a report that no box could show to standard error.
void report_on_stderr(const char* title, const char* text, const char* outcome) noexcept;

}  // namespace screen_runtime::sdl2
