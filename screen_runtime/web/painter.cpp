// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/web/painter.hpp"

#include <emscripten/emscripten.h>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/core/scaling.hpp"
#include "screen_runtime/web/frontend.hpp"

namespace screen_runtime::web {

bool painter::update(host* h, int factor) {
    const bool new_frame = h && h->take_frame(shown_);
    if (shown_.pixels.empty() || (!new_frame && factor == factor_))
        return false;
    if (new_frame) {
        rgba_.resize(shown_.pixels.size());
        for (std::size_t i = 0; i < rgba_.size(); ++i)
            rgba_[i] = canvas_word(shown_.pixels[i]);
        text_.clear();
        char line[text_columns * 4];
        for (int row = 0; row < text_rows; ++row) {
            text_.append(line, page_row_to_utf8(&shown_.cells[static_cast<std::size_t>(row) * row_bytes], line,
                                                sizeof line));
            text_ += '\n';
        }
    }
    factor_ = factor;
    const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(picture_width) * factor * 4;
    scaled_.resize(static_cast<std::size_t>(pitch) * picture_height * factor);
    // The words are only copied, so they may be in any byte order.
    scale_picture_rows(rgba_.data(), 0, picture_height, factor, scaled_.data(), pitch);
    return true;
}

}  // namespace screen_runtime::web

namespace {

screen_runtime::web::painter& the_painter() {
    static screen_runtime::web::painter p;
    return p;
}

}  // namespace

extern "C" {

// The largest whole factor at which the page fits `width` x `height` device
// pixels, at least 1 (a smaller page is cut, never scaled down), at most
// web_largest_factor.
EMSCRIPTEN_KEEPALIVE int quarnelo_web_factor(int width, int height) {
    const int factor = screen_runtime::largest_factor(width, height);
    return factor < 1 ? 1 : factor > screen_runtime::web::web_largest_factor ? screen_runtime::web::web_largest_factor
                                                                              : factor;
}

// The canvas's new pixels at `factor`, or null when nothing changed; valid
// until the next call. The page reads quarnelo_web_pixel_bytes() of them.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quarnelo_web_paint(int factor) {
    if (!the_painter().update(screen_runtime::web::page_host(), factor))
        return nullptr;
    return the_painter().pixels();
}

EMSCRIPTEN_KEEPALIVE int quarnelo_web_pixel_bytes() { return static_cast<int>(the_painter().pixel_bytes()); }

// The page on the canvas as text, for the mirror.
EMSCRIPTEN_KEEPALIVE const char* quarnelo_web_page_text() { return the_painter().text().c_str(); }

}
