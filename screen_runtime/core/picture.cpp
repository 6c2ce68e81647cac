// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/picture.hpp"

#include <cstddef>
#include <cstring>

#include "screen_runtime/core/text_page.hpp"

namespace screen_runtime {
namespace {

// For every glyph row byte, an all-ones word for each lit pixel, so a pixel is
// bg ^ (diff & mask) with no branch per pixel.
using glyph_row_masks = std::array<std::uint32_t, glyph_width>;

constexpr std::array<glyph_row_masks, 256> make_pixel_masks() {
    std::array<glyph_row_masks, 256> masks{};
    for (int bits = 0; bits < 256; ++bits) {
        for (int x = 0; x < glyph_width; ++x) {
            const bool lit = (bits >> (glyph_width - 1 - x)) & 1;
            masks[bits][x] = lit ? 0xFFFFFFFFu : 0u;
        }
    }
    return masks;
}

constexpr std::array<glyph_row_masks, 256> pixel_masks = make_pixel_masks();

// A cell reduced to what drawing needs; a cell that shows no glyph gets
// diff == 0 so it draws as solid background through the same path.
struct cell_ink {
    const std::uint8_t* glyph;
    std::uint32_t background;
    std::uint32_t diff;  // foreground ^ background
};

cell_ink decode_cell(const glyph_table& glyphs, std::uint8_t code, std::uint8_t attribute,
                    bool blink_visible) {
    const std::uint32_t fg = text_palette[attribute & 0x0F];
    const std::uint32_t bg = text_palette[(attribute >> 4) & 0x07];
    const bool hidden = (attribute & 0x80) != 0 && !blink_visible;
    const bool ink = !hidden && !is_blank_code(code);
    return {glyphs[code].data(), bg, ink ? (fg ^ bg) : 0u};
}

#if defined(__GNUC__)
// Eight pixels as one vector value: GCC at -O2 does not vectorise the plain
// loop, and this is what keeps a full page far below a frame's budget.
typedef std::uint32_t EightPixels __attribute__((vector_size(32)));

inline void draw_glyph_row(const cell_ink& cell, int scan, std::uint32_t* out) {
    EightPixels mask;
    std::memcpy(&mask, pixel_masks[cell.glyph[scan]].data(), sizeof mask);
    const EightPixels pixels = cell.background ^ (cell.diff & mask);
    std::memcpy(out, &pixels, sizeof pixels);
}
#else
inline void draw_glyph_row(const cell_ink& cell, int scan, std::uint32_t* out) {
    const glyph_row_masks& mask = pixel_masks[cell.glyph[scan]];
    for (int x = 0; x < glyph_width; ++x) {
        out[x] = cell.background ^ (cell.diff & mask[x]);
    }
}
#endif

// Writes the 16 scan lines of one text row, left to right, so the output is
// filled strictly in order.
void draw_text_row(const cell_ink* row, std::uint32_t* out) {
    for (int scan = 0; scan < glyph_height; ++scan) {
        for (int col = 0; col < text_columns; ++col) {
            draw_glyph_row(row[col], scan, out);
            out += glyph_width;
        }
    }
}

}  // namespace

bool blink_visible_at(std::int64_t elapsed_ms) {
    // Floored modulo keeps the 500 ms cycle regular for negative times too.
    std::int64_t phase = elapsed_ms % 500;
    if (phase < 0) {
        phase += 500;
    }
    return phase < 250;
}

void build_picture(const std::uint8_t* cells, bool blink_visible, std::uint32_t* pixels) {
    detail::build_picture_with(vga_glyphs, cells, blink_visible, pixels);
}

void detail::build_picture_with(const glyph_table& glyphs, const std::uint8_t* cells,
                                bool blink_visible, std::uint32_t* pixels) {
    cell_ink row[text_columns];
    for (int r = 0; r < text_rows; ++r) {
        const std::uint8_t* src = cells + static_cast<std::ptrdiff_t>(r) * text_columns * 2;
        for (int col = 0; col < text_columns; ++col) {
            row[col] = decode_cell(glyphs, src[2 * col], src[2 * col + 1], blink_visible);
        }
        draw_text_row(row, pixels + static_cast<std::ptrdiff_t>(r) * glyph_height * picture_width);
    }
}

}  // namespace screen_runtime
