// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the text page back in tests.
#pragma once

#include <cstdint>
#include <string>

#include "screen_runtime/core/layout.hpp"

namespace quarnelo::testing {

// The characters of one row (1-25) as bytes, trailing blanks removed.
inline std::string row_text(int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column)
        text += static_cast<char>(screen_runtime::detail::peek(screen_runtime::detail::cell_address(row, column)));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

inline std::uint8_t attribute_at(int row, int column) {
    return screen_runtime::detail::peek(screen_runtime::detail::cell_address(row, column) + 1);
}

}  // namespace quarnelo::testing
