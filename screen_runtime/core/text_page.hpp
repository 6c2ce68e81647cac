// SPDX-License-Identifier: GPL-2.0-or-later
// The text screen's size and where its pages lie in the memory image: what a
// front end needs to read a frame's cells, and what the core writes by.
#pragma once

#include <cstdint>

namespace screen_runtime {

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
// Rows 1 to 24 scroll; the last row stays where it is.
inline constexpr int print_region_rows = text_rows - 1;
// Each cell is two bytes: its character code, then its attribute.
inline constexpr int row_bytes = text_columns * 2;
inline constexpr int page_bytes = text_rows * row_bytes;

inline constexpr std::uint32_t text_page_address = 0xB8000;
inline constexpr std::uint32_t text_pages_bytes = 0x10000;  // eight pages of 4096 bytes

}  // namespace screen_runtime
