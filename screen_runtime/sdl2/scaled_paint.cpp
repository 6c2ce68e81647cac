// SPDX-License-Identifier: GPL-2.0-or-later
// The page in the window at a whole factor: the factor a window opens at,
// the largest the screen holds, and the scaled copy into the window surface.
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "screen_runtime/core/scaling.hpp"
#include "screen_runtime/sdl2/frontend.hpp"

namespace screen_runtime::sdl2 {
namespace {

// The pixel density the desktop asks for: X resource Xft.dpi, which desktops
// set from their scale setting (96 unscaled). The physical size a monitor
// reports says nothing of the size at which the user wants things.
int desktop_dpi() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 96;
    int dpi = 96;
    if (const char* resources = XResourceManagerString(display)) {
        for (const char* line = resources; line && *line;) {
            if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
                const double given = std::strtod(line + 8, nullptr);
                if (given >= 24 && given <= 2400)
                    dpi = static_cast<int>(given + 0.5);
            }
            line = std::strchr(line, '\n');
            line = line ? line + 1 : nullptr;
        }
    }
    XCloseDisplay(display);
    return dpi;
}

void fill_black(SDL_Surface* surface, int x, int y, int w, int h) {
    if (w > 0 && h > 0) {
        const SDL_Rect area{x, y, w, h};
        SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, 0, 0, 0));
    }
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

int opening_scale() {
    const int asked = requested_window_options().scale;
    if (asked > 0)
        return asked;  // checked against the screen with the command line
    int factor = factor_for_dpi(desktop_dpi());
    SDL_Rect usable{};
    if (factor > 1 && SDL_GetDisplayUsableBounds(0, &usable) == 0)
        factor = std::max(1, std::min(factor, largest_factor(usable.w, usable.h)));
    return factor;
}

void paint_page(SDL_Surface* surface, const std::uint32_t* picture) {
    const page_placement at = place_page(surface->w, surface->h);
    // The borders, then the page over the rest.
    fill_black(surface, 0, 0, surface->w, at.y);
    fill_black(surface, 0, at.y + at.height, surface->w, surface->h - at.y - at.height);
    fill_black(surface, 0, at.y, at.x, at.height);
    fill_black(surface, at.x + at.width, at.y, surface->w - at.x - at.width, at.height);
    const int bytes = surface->format->BytesPerPixel;
    auto* origin = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(at.y) * surface->pitch +
                   static_cast<std::ptrdiff_t>(at.x) * bytes;
    if (surface->w < picture_width || surface->h < picture_height) {
        // Smaller than the page (a window manager's choice): its top left.
        SDL_ConvertPixels(std::min(surface->w, picture_width), std::min(surface->h, picture_height),
                          SDL_PIXELFORMAT_RGB888, picture, picture_width * 4, surface->format->format, origin,
                          surface->pitch);
        return;
    }
    if (surface->format->format == SDL_PIXELFORMAT_RGB888) {
        scale_picture_rows(picture, 0, picture_height, at.factor, origin, surface->pitch);
        return;
    }
    // Another pixel format: each row converted, then repeated.
    const std::size_t row_bytes = static_cast<std::size_t>(at.width) * bytes;
    for (int y = 0; y < picture_height; ++y) {
        std::uint8_t* first = origin + static_cast<std::ptrdiff_t>(y) * at.factor * surface->pitch;
        SDL_ConvertPixels(picture_width, 1, SDL_PIXELFORMAT_RGB888, picture + static_cast<std::size_t>(y) * picture_width,
                          picture_width * 4, surface->format->format, first, surface->pitch);
        if (at.factor > 1) {
            widen_row(first, picture_width, bytes, at.factor);
            for (int k = 1; k < at.factor; ++k)
                std::memcpy(first + k * surface->pitch, first, row_bytes);
        }
    }
}

}  // namespace screen_runtime::sdl2
