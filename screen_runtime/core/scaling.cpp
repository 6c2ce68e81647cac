// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/scaling.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace screen_runtime {
namespace {

// Written by the main thread before any front end exists, read by it after.
std::atomic<int> option_scale{0};
std::atomic<bool> option_fullscreen{false};

}  // namespace

// Both divisions round down and the tighter axis decides: 1920x1080 gives min(3, 2) = 2.
int largest_factor(int area_width, int area_height) {
    if (area_width <= 0 || area_height <= 0)
        return 0;
    return std::min(area_width / picture_width, area_height / picture_height);
}

page_placement place_page(int area_width, int area_height) {
    page_placement placed;
    placed.factor = std::max(1, largest_factor(area_width, area_height));
    placed.width = picture_width * placed.factor;
    placed.height = picture_height * placed.factor;
    // At 1920x1080 the page is 1280x800, so it sits at (320, 140). A smaller area makes the
    // difference negative, which the clamp turns into 0.
    placed.x = std::max(0, (area_width - placed.width) / 2);
    placed.y = std::max(0, (area_height - placed.height) / 2);
    return placed;
}

// Adding half of 96 before the division rounds to nearest: 143 gives 191 / 96 = 1, while 144 gives
// 192 / 96 = 2.
int factor_for_dpi(int dots_per_inch) { return std::max(1, (dots_per_inch + 48) / 96); }

void scale_picture_rows(const std::uint32_t* picture, int first_row, int row_count, int factor,
                        std::uint8_t* out, std::ptrdiff_t pitch) {
    const std::size_t row_bytes = static_cast<std::size_t>(picture_width) * factor * 4;
    for (int row = 0; row < row_count; ++row) {
        const std::uint32_t* from = picture + static_cast<std::size_t>(first_row + row) * picture_width;
        // first_row offsets only the source; the output counts from row 0. The pitch is in bytes
        // and may exceed row_bytes, so the step is taken on the byte pointer before the cast.
        std::uint8_t* first = out + static_cast<std::ptrdiff_t>(row) * factor * pitch;
        auto* to = reinterpret_cast<std::uint32_t*>(first);
        if (factor == 1) {
            std::memcpy(to, from, row_bytes);
        } else {
            for (int x = 0; x < picture_width; ++x)
                for (int k = 0; k < factor; ++k)
                    *to++ = from[x];
        }
        // The other lines of the row's squares are copies of its first.
        for (int k = 1; k < factor; ++k)
            std::memcpy(first + k * pitch, first, row_bytes);
    }
}

void widen_row(std::uint8_t* row, int count, int bytes, int factor) {
    // From the right: pixel x goes to x * factor and later, never over a
    // pixel still to be read.
    for (int x = count - 1; x >= 0; --x) {
        // The pixel goes through a local copy because at x = 0, k = 0 source and destination are
        // the same bytes, which memcpy does not allow. Its size limits bytes to 4.
        std::uint8_t pixel[4];
        std::memcpy(pixel, row + static_cast<std::ptrdiff_t>(x) * bytes, static_cast<std::size_t>(bytes));
        for (int k = factor - 1; k >= 0; --k)
            std::memcpy(row + (static_cast<std::ptrdiff_t>(x) * factor + k) * bytes, pixel,
                        static_cast<std::size_t>(bytes));
    }
}

void set_window_options(const window_options& options) {
    // The two values are stored one after the other, not as a unit, so both must be set before a
    // reader starts.
    option_scale.store(options.scale);
    option_fullscreen.store(options.fullscreen);
}

window_options requested_window_options() { return {option_scale.load(), option_fullscreen.load()}; }

}  // namespace screen_runtime
