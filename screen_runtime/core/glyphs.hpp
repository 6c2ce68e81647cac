// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace screen_runtime {

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 16;

// 256 glyphs of 8x16: one byte per pixel row, top row first, most
// significant bit = leftmost pixel.
using glyph_table = std::array<std::array<std::uint8_t, glyph_height>, 256>;

// The code page 437 font. Defined in a source generated at build time from
// the console font, so no font data lives in the repository.
extern const glyph_table vga_glyphs;

}  // namespace screen_runtime
