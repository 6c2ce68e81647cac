// SPDX-License-Identifier: GPL-2.0-or-later
// The scaled copy of the page into the window surface.
#include "screen_runtime/sdl2/painter.hpp"

#include <algorithm>
#include <cstring>

#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/core/scaling.hpp"

namespace screen_runtime::sdl2 {
namespace {

// A zero or negative width or height draws nothing, so the caller can pass border sizes as they
// come out of its subtraction.
void fill_black(SDL_Surface* surface, int x, int y, int w, int h) {
    if (w > 0 && h > 0) {
        const SDL_Rect area{x, y, w, h};
        SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, 0, 0, 0));
    }
}

}  // namespace

void paint_page(SDL_Surface* surface, const std::uint32_t* picture) {
    const page_placement at = place_page(surface->w, surface->h);
    // The borders, then the page over the rest.
    fill_black(surface, 0, 0, surface->w, at.y);
    fill_black(surface, 0, at.y + at.height, surface->w, surface->h - at.y - at.height);
    // The side strips span only the page's height, as the two strips above already cover the
    // corners.
    fill_black(surface, 0, at.y, at.x, at.height);
    fill_black(surface, at.x + at.width, at.y, surface->w - at.x - at.width, at.height);
    const int bytes = surface->format->BytesPerPixel;
    // Rows are stepped by pitch, which may exceed width times bytes per pixel.
    auto* origin = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(at.y) * surface->pitch +
                   static_cast<std::ptrdiff_t>(at.x) * bytes;
    // One short side is enough to end up here, unscaled: an 800x300 surface gets 640x300 pixels.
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
        // At factor 3, picture row 2 starts at row 6 below the origin and its copies fill rows 7
        // and 8.
        std::uint8_t* first = origin + static_cast<std::ptrdiff_t>(y) * at.factor * surface->pitch;
        // The converted pixels go straight into the surface row, narrow at first, so no scratch
        // buffer is needed.
        SDL_ConvertPixels(picture_width, 1, SDL_PIXELFORMAT_RGB888, picture + static_cast<std::size_t>(y) * picture_width,
                          picture_width * 4, surface->format->format, first, surface->pitch);
        if (at.factor > 1) {
            // Widened in place before the copying, or the repeated rows would hold the narrow
            // version.
            widen_row(first, picture_width, bytes, at.factor);
            // Starts at 1 because row 0 is the source; row_bytes stops at the page's edge, which
            // keeps the black borders.
            for (int k = 1; k < at.factor; ++k)
                std::memcpy(first + k * surface->pitch, first, row_bytes);
        }
    }
}

}  // namespace screen_runtime::sdl2
