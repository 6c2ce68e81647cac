// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/layout.hpp"

namespace screen_runtime::detail {

alignas(64) std::atomic<std::uint8_t> memory_image[memory_size];
alignas(64) program_state program{&memory_image[0], false, 0};
// Never part of the image: a held failure's writes land in the first, and its
// reads find the zeros of the second. Untouched pages cost no memory.
alignas(64) std::atomic<std::uint8_t> discarded_writes[0x10000];
alignas(64) std::atomic<std::uint8_t> reads_while_held[0x10000];
// Its own cache line: other threads write it rarely, the program reads it constantly.
alignas(64) std::atomic<std::uint8_t> pending_events{0};

void reset_memory_image() {
    for (auto& byte : memory_image)
        byte.store(0, std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < text_pages_bytes; i += 2) {
        poke(text_page_address + i, blank_character);
        poke(text_page_address + i + 1, start_attribute);
    }
    poke_word(key_head_address, key_buffer_first);
    poke_word(key_tail_address, key_buffer_first);
}

void copy_text_page(std::uint8_t* out) {
    for (int i = 0; i < page_bytes; ++i)
        out[i] = peek(text_page_address + static_cast<std::uint32_t>(i));
}

}  // namespace screen_runtime::detail

namespace screen_runtime {

void select_segment(std::int32_t segment) {
    if (detail::program.failure_held)
        return;
    if (!detail::offset_in_range(segment)) {
        detail::raise_overflow();
        return;
    }
    detail::program.segment_base =
        &detail::memory_image[(static_cast<std::uint32_t>(segment) & 0xFFFFu) * 16];
}

}  // namespace screen_runtime
