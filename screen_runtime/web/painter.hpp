// SPDX-License-Identifier: GPL-2.0-or-later
// What the canvas shows: the newest frame as RGBA bytes at a whole factor,
// and the same page as text for the page's mirror. Browser's main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen_runtime/core/frontend.hpp"

namespace screen_runtime::web {

// 5120x3200 device pixels, 64 MiB of them: wider than any screen a browser
// runs on, and within the module's fixed memory.
inline constexpr int web_largest_factor = 8;

class painter {
public:
    // Takes a newer frame from the host, if there is one (none once the run
    // has stopped: the last frame stays), and repaints when it or the factor
    // changed. True when pixels() has something new.
    bool update(host* h, int factor);

    // factor*640 x factor*400 pixels, R, G, B, A bytes each, as ImageData wants.
    const std::uint8_t* pixels() const { return scaled_.data(); }
    std::size_t pixel_bytes() const { return scaled_.size(); }
    int factor() const { return factor_; }

    // The page now on the canvas: text_rows lines of UTF-8, trailing blanks
    // removed, as the headless front end writes its final page.
    const std::string& text() const { return text_; }
    std::uint64_t serial() const { return shown_.serial; }

private:
    frame shown_;
    std::vector<std::uint32_t> rgba_;  // 640x400 in the canvas's byte order
    std::vector<std::uint8_t> scaled_;
    std::string text_;
    int factor_ = 0;
};

// 0x00RRGGBB as the bytes R, G, B, FFh read as one little-endian word.
constexpr std::uint32_t canvas_word(std::uint32_t rgb) {
    return 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}

}  // namespace screen_runtime::web
