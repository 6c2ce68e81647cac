// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen_runtime/core/glyphs.hpp"
#include "screen_runtime/core/text_page.hpp"

namespace screen_runtime {

// The window shows the text page as 8x16 glyphs: 640x400 pixels.
inline constexpr int picture_width = text_columns * glyph_width;
inline constexpr int picture_height = text_rows * glyph_height;

// The sixteen text colours, 0xRRGGBB, indexed by attribute nibble.
inline constexpr std::array<std::uint32_t, 16> text_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Blinking cells are shown for 250 ms, then hidden for 250 ms, starting shown
// at elapsed_ms == 0.
bool blink_visible_at(std::int64_t elapsed_ms);

// cells: page_bytes, the page row-major, each cell its character code
// then its attribute (bits 0-3 foreground, 4-6 background, 7 blink).
// pixels: 640*400 words 0x00RRGGBB, row-major; every pixel is written.
// A blinking cell in its hidden phase is drawn in its background colour only.
void build_picture(const std::uint8_t* cells, bool blink_visible, std::uint32_t* pixels);

// Codes the screen always shows empty, whatever the font holds there.
inline constexpr bool is_blank_code(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

// Reading a picture back, for tests and tools that see only pixels:
// pixel(x, y) is the 0xRRGGBB colour at picture coordinates; rows and
// columns count from 1. Whether the cell shows `character` in `attribute`:
template <class Pixel>
bool picture_shows_cell(const Pixel& pixel, int row, int column, std::uint8_t character,
                        std::uint8_t attribute, bool blink_visible) {
    const std::uint32_t fg = text_palette[attribute & 15], bg = text_palette[(attribute >> 4) & 7];
    const bool blank = is_blank_code(character) || ((attribute & 0x80) && !blink_visible);
    const auto& glyph = vga_glyphs[character];
    for (int y = 0; y < glyph_height; ++y)
        for (int x = 0; x < glyph_width; ++x) {
            const bool on = !blank && (glyph[static_cast<std::size_t>(y)] & (0x80 >> x));
            if (pixel((column - 1) * glyph_width + x, (row - 1) * glyph_height + y) != (on ? fg : bg))
                return false;
        }
    return true;
}

// The characters 32-126 of a row drawn in one attribute, '?' where none
// fits, without its trailing blanks.
template <class Pixel>
std::string picture_row_text(const Pixel& pixel, int row, std::uint8_t attribute) {
    std::string text;
    for (int column = 1; column <= text_columns; ++column) {
        char found = '?';
        for (int c = 32; c < 127 && found == '?'; ++c)
            if (picture_shows_cell(pixel, row, column, static_cast<std::uint8_t>(c), attribute, true))
                found = static_cast<char>(c);
        text += found;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

namespace detail {
// build_picture with another font; lets tests show that codes 0, 32 and 255
// stay blank whatever the font holds there.
void build_picture_with(const glyph_table& glyphs, const std::uint8_t* cells, bool blink_visible,
                        std::uint32_t* pixels);
}  // namespace detail

}  // namespace screen_runtime
