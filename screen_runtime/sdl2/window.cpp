// SPDX-License-Identifier: GPL-2.0-or-later
// The screen's window: the factor it opens at, full screen, and its paint.
#include <algorithm>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/core/scaling.hpp"
#include "screen_runtime/sdl2/frontend.hpp"
#include "screen_runtime/sdl2/painter.hpp"
#include "screen_runtime/sdl2/video_driver.hpp"
#include "screen_runtime/sdl2/x11_display.hpp"

namespace screen_runtime::sdl2 {
namespace {

// --scale's factor, else the desktop's pixel density's, within what the screen holds.
int opening_scale() {
    const int asked = requested_window_options().scale;
    if (asked > 0)
        return asked;  // checked against the screen with the command line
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
    const int fits = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? largest_factor(usable.w, usable.h) : 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fits;
}

std::string frontend::open_window(host& h) {
    title_ = h.title_utf8();
    // Resizable: a larger window, a maximised one or full screen shows the
    // page at the largest whole factor that fits.
    const int scale = opening_scale();
    const bool fullscreen = requested_window_options().fullscreen;
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               picture_width * scale, picture_height * scale,
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE |
                                   (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_)
        return display_problem("create");
    SDL_SetWindowMinimumSize(window_, picture_width, picture_height);
    window_id_ = SDL_GetWindowID(window_);
    x11_.attach(window_);
    SDL_StartTextInput();
    SDL_RaiseWindow(window_);
    return {};
}

void frontend::paint() {
    repaint_due_ = false;
    last_paint_ = SDL_GetTicks();
    if (!window_)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // remade by SDL after a resize
    if (!surface)
        return;
    constexpr std::size_t count = static_cast<std::size_t>(picture_width) * picture_height;
    if (shown_.pixels.size() != count) {
        // Black until the first frame, without a buffer of our own: memory
        // may be what is missing.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    paint_page(surface, shown_.pixels.data());
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
}

void frontend::toggle_fullscreen() {
    if (!window_)
        return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    // The window's own size comes back when full screen ends.
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    paint();
}

void frontend::close_window() {
    if (window_) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    window_id_ = 0;
    x11_.detach();
}

}  // namespace screen_runtime::sdl2
