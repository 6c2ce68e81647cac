// SPDX-License-Identifier: GPL-2.0-or-later
// Where things live in the memory image, and byte access for the runtime's
// own code. The addresses are the PC's usual ones, so a program that peeks at
// the BIOS data area finds what it expects.
#pragma once

#include <cstdint>

#include "screen_runtime/core/text_page.hpp"
#include "screen_runtime/runtime.hpp"

namespace screen_runtime::detail {

inline constexpr std::uint8_t blank_character = 0x20;
inline constexpr std::uint8_t start_attribute = 0x07;

inline constexpr std::uint32_t bios_data = 0x400;
inline constexpr std::uint32_t key_head_address = 0x41A;
inline constexpr std::uint32_t key_tail_address = 0x41C;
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
    return text_page_address + static_cast<std::uint32_t>((row - 1) * row_bytes) +
           static_cast<std::uint32_t>(column - 1) * 2;
}

// Puts the memory image in its start-up state: zeroed but for the text pages,
// blank in attribute 07h, and the runtime's own live data there: the key
// queue (empty) and the tick count.
void reset_memory_image();

// A copy of text page 0 (page_bytes: character, attribute, row-major).
void copy_text_page(std::uint8_t* out);

}  // namespace screen_runtime::detail
