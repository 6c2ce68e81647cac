// SPDX-License-Identifier: GPL-2.0-or-later
// The page at a whole factor: where a window or a screen shows it, how its
// pixels are repeated, and the factor the command line or the desktop asks
// for. The picture itself stays 640x400; only presentation scales it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen_runtime/core/picture.hpp"

namespace screen_runtime {

// Factors above this are refused on the command line: 16 times is a page
// wider than any screen made (10240 pixels).
inline constexpr int largest_scale_option = 16;

// Where the page sits in an area: `factor` times its size, centred; the rest
// of the area is black border.
struct page_placement {
    int factor = 1;
    int x = 0, y = 0;  // top-left pixel of the page in the area
    int width = picture_width, height = picture_height;

    friend bool operator==(const page_placement&, const page_placement&) = default;
};

// The largest whole factor at which the page fits an area; 0 when not even
// 1 does.
int largest_factor(int area_width, int area_height);

// The page in an area at the largest whole factor that fits, centred. An area
// smaller than the page gets factor 1 at (0, 0), cut at the right and bottom.
page_placement place_page(int area_width, int area_height);

// The whole factor nearest to a desktop's pixels per inch over the 96 at
// which the page has its intended size (ties go up), at least 1.
int factor_for_dpi(int dots_per_inch);

// Picture rows first_row .. first_row + row_count - 1, each pixel repeated
// into a factor x factor square, written to `out` from its first byte: the
// rows (row - first_row) * factor on, `pitch` bytes apart, 0x00RRGGBB words.
void scale_picture_rows(const std::uint32_t* picture, int first_row, int row_count, int factor,
                        std::uint8_t* out, std::ptrdiff_t pitch);

// Repeats each of the first `count` pixels of `row` (`bytes` bytes each,
// 1 to 4) `factor` times, in place: the row must hold count * factor pixels.
// For pixel formats other than 0x00RRGGBB words, after a conversion of the
// picture's row into the first count pixels.
void widen_row(std::uint8_t* row, int count, int bytes, int factor);

// What the command line asked of a window; set before the front end starts.
struct window_options {
    int scale = 0;  // 0: the factor the desktop's pixel density calls for
    bool fullscreen = false;
};
void set_window_options(const window_options& options);
window_options requested_window_options();

}  // namespace screen_runtime
