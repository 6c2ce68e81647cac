// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/keyboard.hpp"

#include <array>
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

std::uint8_t scan_code_for_character(std::uint8_t character) {
    // Each printable ASCII character's key, unshifted and shifted alike; the
    // control codes are Ctrl with the key of their letter or symbol.
    static constexpr auto table = [] {
        std::array<std::uint8_t, 128> t{};
        const auto keys = [&t](const char* characters, std::uint8_t first_scan) {
            for (std::uint8_t scan = first_scan; *characters; ++characters, ++scan)
                if (*characters != ' ')
                    t[static_cast<unsigned char>(*characters)] = scan;
        };
        keys("1234567890-=", 0x02);
        keys("!@#$%^&*()_+", 0x02);
        keys("qwertyuiop[]", 0x10);
        keys("QWERTYUIOP{}", 0x10);
        keys("asdfghjkl;'`", 0x1E);
        keys("ASDFGHJKL:\"~", 0x1E);
        keys("\\zxcvbnm,./", 0x2B);
        keys("|ZXCVBNM<>?", 0x2B);
        t[' '] = 0x39;
        for (int letter = 'a'; letter <= 'z'; ++letter)
            t[letter - 'a' + 1] = t[letter];
        t[0x00] = 0x03;  // Ctrl+2
        t[0x08] = 0x0E;  // Backspace
        t[0x09] = 0x0F;  // Tab
        t[0x0A] = 0x1C;  // Ctrl+Enter
        t[0x0D] = 0x1C;  // Enter
        t[0x1B] = 0x01;  // Escape
        t[0x1C] = 0x2B;  // Ctrl+Backslash
        t[0x1D] = 0x1B;  // Ctrl+]
        t[0x1E] = 0x07;  // Ctrl+6
        t[0x1F] = 0x0C;  // Ctrl+-
        t[0x7F] = 0x0E;  // Ctrl+Backspace
        return t;
    }();
    return character < table.size() ? table[character] : 0;
}

}  // namespace screen_runtime::detail
