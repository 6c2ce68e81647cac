// SPDX-License-Identifier: GPL-2.0-or-later
// The page gui_program's "pattern" mode shows: every character code in many
// attributes, none blinking, so the picture stands still and any pixel taken
// from the wrong place shows.
#pragma once

#include <array>
#include <cstdint>

namespace quarnelo::testing {

inline constexpr std::uint8_t pattern_character(int cell) { return static_cast<std::uint8_t>(cell * 7 + cell / 80); }
inline constexpr std::uint8_t pattern_attribute(int cell) { return static_cast<std::uint8_t>((cell * 5 + 1) & 0x7F); }

inline std::array<std::uint8_t, 4000> pattern_cells() {
    std::array<std::uint8_t, 4000> cells{};
    for (int cell = 0; cell < 2000; ++cell) {
        cells[static_cast<std::size_t>(cell) * 2] = pattern_character(cell);
        cells[static_cast<std::size_t>(cell) * 2 + 1] = pattern_attribute(cell);
    }
    return cells;
}

}  // namespace quarnelo::testing
