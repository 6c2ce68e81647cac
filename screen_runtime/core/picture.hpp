#pragma once

#include <array>
#include <cstdint>

#include "screen_runtime/core/glyphs.hpp"

namespace screen_runtime {

// The window shows the 80x25 text page as 8x16 glyphs: 640x400 pixels.
inline constexpr int picture_width = 640;
inline constexpr int picture_height = 400;

// The sixteen text colours, 0xRRGGBB, indexed by attribute nibble.
inline constexpr std::array<std::uint32_t, 16> text_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Blinking cells are shown for 250 ms, then hidden for 250 ms, starting shown
// at elapsed_ms == 0.
bool blink_visible_at(std::int64_t elapsed_ms);

// cells: 4000 bytes, the 80x25 page row-major, each cell its character code
// then its attribute (bits 0-3 foreground, 4-6 background, 7 blink).
// pixels: 640*400 words 0x00RRGGBB, row-major; every pixel is written.
// A blinking cell in its hidden phase is drawn in its background colour only.
void build_picture(const std::uint8_t* cells, bool blink_visible, std::uint32_t* pixels);

namespace detail {
// build_picture with another font; lets tests show that codes 0, 32 and 255
// stay blank whatever the font holds there.
void build_picture_with(const GlyphTable& glyphs, const std::uint8_t* cells, bool blink_visible,
                        std::uint32_t* pixels);
}  // namespace detail

}  // namespace screen_runtime
