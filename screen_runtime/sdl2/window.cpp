// SPDX-License-Identifier: GPL-2.0-or-later
// The screen's window: the factor it opens at, full screen, and its paint.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/core/scaling.hpp"
#include "screen_runtime/sdl2/frontend.hpp"
#include "screen_runtime/sdl2/painter.hpp"
#include "screen_runtime/sdl2/video_driver.hpp"
#include "screen_runtime/sdl2/wayland_display.hpp"
#include "screen_runtime/sdl2/x11_display.hpp"

namespace screen_runtime::sdl2 {
namespace {

bool on_x11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// --scale's factor, else the desktop's pixel density's, within what the
// screen holds. In device pixels; on Wayland the output's scale is the density.
int opening_scale(int output_scale) {
    const int asked = requested_window_options().scale;
    if (asked > 0)
        return asked;  // checked against the screen with the command line
    if (on_wayland())
        return output_scale;
    int factor = factor_for_dpi(x11_desktop_dpi());
    SDL_Rect usable{};
    if (factor > 1 && SDL_GetDisplayUsableBounds(0, &usable) == 0)
        factor = std::max(1, std::min(factor, largest_factor(usable.w, usable.h)));
    return factor;
}

}  // namespace

int largest_window_scale_here() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 0;
    SDL_Rect usable{};
    // On Wayland SDL gives the desktop's units: the factor is in device pixels.
    const int units = on_wayland() ? wayland_output_scale() : 1;
    const int fits = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? largest_factor(usable.w * units, usable.h * units) : 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fits;
}

std::string frontend::open_window(host& h) {
    title_ = h.title_utf8();
    // Resizable: a larger window, a maximised one or full screen shows the
    // page at the largest whole factor that fits.
    // A Wayland window is sized in the desktop's units, which the output's
    // scale turns into device pixels: the size is divided by it.
    const int units = on_wayland() ? wayland_output_scale() : 1;
    const int scale = opening_scale(units);
    bool fullscreen = requested_window_options().fullscreen;
    if (fullscreen && on_x11() && !x11_manager_does_full_screen(nullptr)) {
        std::fprintf(stderr, "quarnelo: no window manager here shows a window full screen; the window opens at its size\n");
        fullscreen = false;
    }
    // High-DPI aware: on Wayland SDL then sets the surface's buffer scale to
    // the output's, so each pixel painted is one device pixel (X ignores it).
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               (picture_width * scale + units - 1) / units, (picture_height * scale + units - 1) / units,
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                   (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_)
        return display_problem("create");
    SDL_SetWindowMinimumSize(window_, (picture_width + units - 1) / units, (picture_height + units - 1) / units);
    window_id_ = SDL_GetWindowID(window_);
    if (!x11_.attach(window_) && on_wayland() && !wayland_.attach(window_)) {
        std::string why = display_problem("paint");
        close_window();
        return why;
    }
    SDL_StartTextInput();
    SDL_RaiseWindow(window_);
    return {};
}

void frontend::paint() {
    repaint_due_ = false;
    paint_now_ = false;
    last_paint_ = SDL_GetTicks();
    if (!window_)
        return;
    // SDL's surface is remade by SDL after a resize; ours are remade by size.
    SDL_Surface* surface = wayland_.attached() ? wayland_.begin() : SDL_GetWindowSurface(window_);
    if (!surface) {
        repaint_due_ = wayland_.starved();  // painted once the compositor gives a buffer back
        return;
    }
    constexpr std::size_t count = static_cast<std::size_t>(picture_width) * picture_height;
    if (shown_.pixels.size() != count) {
        // Black until the first frame, without a buffer of our own: memory
        // may be what is missing.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        show_surface();
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    paint_page(surface, shown_.pixels.data());
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    show_surface();
}

void frontend::show_surface() {
    if (wayland_.attached())
        wayland_.finish();
    else
        SDL_UpdateWindowSurface(window_);
}

void frontend::toggle_fullscreen() {
    if (!window_)
        return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    if (!full && !x11_.full_screen_possible())
        return;
    // The window's own size comes back when full screen ends.
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    paint_now_ = true;
}

void frontend::close_window() {
    wayland_.detach();  // its buffers before the surface they are on
    if (window_) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    window_id_ = 0;
    x11_.detach();
}

}  // namespace screen_runtime::sdl2
