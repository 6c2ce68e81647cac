// SPDX-License-Identifier: GPL-2.0-or-later
// The page the probe's "paint" mode writes, shared with the test that reads
// it back from the terminal: every code 0-255 and every attribute 0-127
// somewhere, and ten blinking cells at the start of row 25.
#pragma once

#include <cstdint>
#include <utility>

namespace quarnelo::testing {

inline constexpr int blinking_cells = 10;
inline constexpr std::uint8_t blink_attribute = 0x9E;  // blinking yellow on blue

// Cell 0-1999, row-major: its character code and attribute.
inline std::pair<std::uint8_t, std::uint8_t> pattern_cell(int cell) {
    const int row = cell / 80, column = cell % 80;
    if (row == 24 && column < blinking_cells)
        return {static_cast<std::uint8_t>('B'), blink_attribute};
    return {static_cast<std::uint8_t>(cell & 0xFF), static_cast<std::uint8_t>((column * 3 + row * 11) & 0x7F)};
}

}  // namespace quarnelo::testing
