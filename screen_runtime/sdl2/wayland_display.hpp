// SPDX-License-Identifier: GPL-2.0-or-later
// What the window needs of a Wayland display that SDL does not offer: its
// pixels, the connection to sleep on, and the output's scale.
//
// The pixels: SDL 2.26 keeps no window surface
// there without a 3D renderer (SDL_GetWindowSurface fails, so nothing is
// ever attached and the compositor never maps the window); a 3D renderer
// would bring Mesa's threads and some 100 MiB for a plain copy. So the
// frames go to the compositor in shared memory buffers of our own, at the
// window's size in device pixels: SDL sets the surface's buffer scale to
// the output's (the window is made high-DPI aware), so at scale 2 each
// pixel drawn is one device pixel and the page's pixels stay sharp.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct wl_buffer;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

namespace screen_runtime::sdl2 {

class wayland_frames {
public:
    wayland_frames() = default;
    ~wayland_frames() { detach(); }
    wayland_frames(const wayland_frames&) = delete;
    wayland_frames& operator=(const wayland_frames&) = delete;

    // Takes over the window's pixels when it is a Wayland window; false for
    // another driver's, or (SDL_GetError says why) a display without shared memory.
    bool attach(SDL_Window* window);
    void detach();
    bool attached() const { return surface_ != nullptr; }

    // The display connection the main loop sleeps on.
    int fd() const;
    wl_display* display() const { return display_; }

    // A surface of the window's size in device pixels to draw a whole frame
    // in, or null while the compositor still holds every buffer (a release
    // wakes the loop: paint again then) or memory is short.
    SDL_Surface* begin();
    // Hands the frame begun to the compositor.
    void finish();
    // Runs the release events SDL's reading of the connection queued for us.
    void dispatch();
    // True while a frame waits for a buffer to come back.
    bool starved() const { return starved_; }

private:
    struct buffer {
        wl_buffer* handle = nullptr;
        void* pixels = nullptr;
        std::size_t bytes = 0;
        int width = 0, height = 0, stride = 0;
        bool busy = false;
        SDL_Surface* surface = nullptr;
    };
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void global_gone(void*, wl_registry*, std::uint32_t) {}
    bool make(buffer& b, int width, int height);
    static void drop(buffer& b);

    wl_display* display_ = nullptr;
    wl_surface* surface_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_shm* shm_ = nullptr;
    SDL_Window* window_ = nullptr;
    std::array<buffer, 2> buffers_{};
    buffer* drawing_ = nullptr;
    bool starved_ = false;
};

// The scale of the desktop's first output (1 unscaled, 2 at 200 %), from a
// connection of our own; 1 where there is no Wayland display.
int wayland_output_scale();

// True when SDL runs on its Wayland driver.
bool on_wayland();

// Empty when SDL can make a window here and we can paint it; else why not,
// in one line. SDL 2.26 makes an EGL surface for every Wayland window, so a
// system without EGL (or a compositor without shared memory) shows none.
// A hidden window of one pixel, never mapped.
std::string wayland_window_problem();

}  // namespace screen_runtime::sdl2
