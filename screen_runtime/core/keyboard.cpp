// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/keyboard.hpp"

#include <mutex>

#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/state.hpp"

namespace screen_runtime::detail {
namespace {

// The window thread adds and the program thread takes; the queue's words live
// in the image, so one small lock keeps head and tail consistent.
std::mutex queue_mutex;

bool valid_position(std::uint16_t position) {
    return position >= key_buffer_first && position < key_buffer_end && position % 2 == 0;
}

std::uint16_t advance(std::uint16_t position) {
    position = static_cast<std::uint16_t>(position + 2);
    return position == key_buffer_end ? key_buffer_first : position;
}

// A program may poke the queue's words; anything that is no queue position
// empties the queue rather than leading reads astray.
void repair_positions(std::uint16_t& head, std::uint16_t& tail) {
    if (valid_position(head) && valid_position(tail))
        return;
    head = tail = key_buffer_first;
    poke_word(key_head_address, head);
    poke_word(key_tail_address, tail);
}

}  // namespace

bool queue_key(key_entry key) {
    std::lock_guard lock(queue_mutex);
    std::uint16_t head = peek_word(key_head_address);
    std::uint16_t tail = peek_word(key_tail_address);
    repair_positions(head, tail);
    const std::uint16_t next = advance(tail);
    if (next == head)
        return false;
    poke(bios_data + tail, key.character);
    poke(bios_data + tail + 1, key.scan_code);
    poke_word(key_tail_address, next);
    return true;
}

std::optional<key_entry> take_key() {
    std::lock_guard lock(queue_mutex);
    std::uint16_t head = peek_word(key_head_address);
    std::uint16_t tail = peek_word(key_tail_address);
    repair_positions(head, tail);
    if (head == tail)
        return std::nullopt;
    const key_entry key{peek(bios_data + head), peek(bios_data + head + 1)};
    poke_word(key_head_address, advance(head));
    return key;
}

void discard_keys() {
    std::lock_guard lock(queue_mutex);
    std::uint16_t head = peek_word(key_head_address);
    std::uint16_t tail = peek_word(key_tail_address);
    repair_positions(head, tail);
    poke_word(key_head_address, tail);
}

int queued_keys() {
    std::lock_guard lock(queue_mutex);
    std::uint16_t head = peek_word(key_head_address);
    std::uint16_t tail = peek_word(key_tail_address);
    repair_positions(head, tail);
    return ((tail - head + (key_buffer_end - key_buffer_first)) % (key_buffer_end - key_buffer_first)) / 2;
}

}  // namespace screen_runtime::detail
