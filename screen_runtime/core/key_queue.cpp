// SPDX-License-Identifier: GPL-2.0-or-later
// The key queue in the BIOS data area, and the program's key read from it.
#include "screen_runtime/core/keyboard.hpp"

#include <mutex>

#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/runtime.hpp"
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

namespace screen_runtime {

using namespace detail;

// The program's non-waiting key read: the entry at the queue's head as text.
Text read_key() {
    yield_processor();
    if (program.failure_held)
        return {};
    const std::optional<key_entry> key = take_key();
    if (!key) {
        // A key source that has ended will never end the wait: treat it as a close.
        if (shared().input_ended.load()) {
            shared().close_requested.store(true);
            flag_pending();
        }
        return {};
    }
    const bool extended = key->character == 0 || (key->character == 0xE0 && key->scan_code != 0);
    if (extended)
        return Text(std::string{'\0', static_cast<char>(key->scan_code)});
    return Text(std::string(1, static_cast<char>(key->character)));
}

}  // namespace screen_runtime
