// Reading text cells back out of a screenshot: a cell is 8x16 pixels of its
// glyph in the foreground colour on the background colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "screen_runtime/core/glyphs.hpp"
#include "screen_runtime/core/picture.hpp"
#include "tests/gui/x_session.hpp"

namespace quarnelo::testing {

inline bool cell_shows(const screenshot& shot, int row, int column, std::uint8_t character,
                       std::uint8_t attribute, bool blink_visible) {
    const auto& palette = screen_runtime::text_palette;
    const std::uint32_t fg = palette[attribute & 15], bg = palette[(attribute >> 4) & 7];
    const bool blank = character == 0 || character == 32 || character == 255 ||
                       ((attribute & 0x80) && !blink_visible);
    const auto& glyph = screen_runtime::detail::vga_glyphs[character];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool on = !blank && (glyph[y] & (0x80 >> x));
            if (shot.at((column - 1) * 8 + x, (row - 1) * 16 + y) != (on ? fg : bg))
                return false;
        }
    return true;
}

// The characters of a row drawn in one attribute, '?' where none fits.
inline std::string read_row(const screenshot& shot, int row, std::uint8_t attribute) {
    std::string text;
    for (int column = 1; column <= 80; ++column) {
        char found = '?';
        for (int c = 32; c < 127; ++c)
            if (cell_shows(shot, row, column, static_cast<std::uint8_t>(c), attribute, true)) {
                found = static_cast<char>(c);
                break;
            }
        text += found;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A page of blanks in attribute 07 with the given rows of text.
inline std::array<std::uint8_t, 4000> page_with(const std::array<std::string, 25>& rows) {
    std::array<std::uint8_t, 4000> cells{};
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const std::size_t at = static_cast<std::size_t>(row * 80 + column) * 2;
            const std::string& text = rows[static_cast<std::size_t>(row)];
            cells[at] = column < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[column]) : ' ';
            cells[at + 1] = 0x07;
        }
    return cells;
}

}  // namespace quarnelo::testing
