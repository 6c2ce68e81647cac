// SPDX-License-Identifier: GPL-2.0-or-later
// Reading text cells back out of a screenshot: a cell is 8x16 pixels of its
// glyph in the foreground colour on the background colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "screen_runtime/core/picture.hpp"
#include "tests/sdl2/x_session.hpp"

namespace quarnelo::testing {

inline bool cell_shows(const screenshot& shot, int row, int column, std::uint8_t character,
                       std::uint8_t attribute, bool blink_visible) {
    return screen_runtime::picture_shows_cell([&](int x, int y) { return shot.at(x, y); }, row, column,
                                              character, attribute, blink_visible);
}

// The characters of a row drawn in one attribute, '?' where none fits.
inline std::string read_row(const screenshot& shot, int row, std::uint8_t attribute) {
    return screen_runtime::picture_row_text([&](int x, int y) { return shot.at(x, y); }, row, attribute);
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
