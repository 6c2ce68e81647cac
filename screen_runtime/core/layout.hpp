// SPDX-License-Identifier: GPL-2.0-or-later
// Where things live in the memory image, and byte access for the runtime's
// own code. The addresses are the PC's usual ones, so a program that peeks at
// the BIOS data area finds what it expects.
#pragma once

#include <cstdint>

#include "screen_runtime/runtime.hpp"

namespace screen_runtime::detail {

inline constexpr std::uint32_t text_page_address = 0xB8000;
inline constexpr std::uint32_t text_pages_bytes = 0x10000;  // eight pages of 4096 bytes
inline constexpr std::uint32_t row_bytes = 160;
inline constexpr std::uint8_t blank_character = 0x20;
inline constexpr std::uint8_t start_attribute = 0x07;

inline constexpr std::uint32_t bios_data = 0x400;
inline constexpr std::uint32_t video_mode_address = 0x449;
inline constexpr std::uint32_t screen_columns_address = 0x44A;
inline constexpr std::uint32_t page_size_address = 0x44C;
inline constexpr std::uint32_t screen_rows_address = 0x484;  // rows less one
inline constexpr std::uint32_t key_head_address = 0x41A;
inline constexpr std::uint32_t key_tail_address = 0x41C;
inline constexpr std::uint32_t key_buffer_start_address = 0x480;
inline constexpr std::uint32_t key_buffer_end_address = 0x482;
// Head, tail and entries are offsets from segment 40h, as on the PC.
inline constexpr std::uint16_t key_buffer_first = 0x1E;
inline constexpr std::uint16_t key_buffer_end = 0x3E;
inline constexpr std::uint32_t tick_count_address = 0x46C;

inline std::uint8_t peek(std::uint32_t address) {
    return memory_image[address].load(std::memory_order_relaxed);
}
inline void poke(std::uint32_t address, std::uint8_t value) {
    memory_image[address].store(value, std::memory_order_relaxed);
}
inline std::uint16_t peek_word(std::uint32_t address) {
    return static_cast<std::uint16_t>(peek(address) | peek(address + 1) << 8);
}
inline void poke_word(std::uint32_t address, std::uint16_t value) {
    poke(address, static_cast<std::uint8_t>(value));
    poke(address + 1, static_cast<std::uint8_t>(value >> 8));
}

inline std::uint32_t cell_address(int row, int column) {
    return text_page_address + static_cast<std::uint32_t>(row - 1) * row_bytes +
           static_cast<std::uint32_t>(column - 1) * 2;
}

// Puts the memory image in its start-up state: zeroed, the text pages blank
// in attribute 07h, the BIOS data the runtime keeps there.
void reset_memory_image();

// A copy of text page 0 (4000 bytes: character, attribute, row-major).
void copy_text_page(std::uint8_t* out);

}  // namespace screen_runtime::detail
