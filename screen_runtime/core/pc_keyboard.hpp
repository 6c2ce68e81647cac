// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard, once for every front end: each key of an enhanced US
// keyboard with the key-queue entry (character code, scan code) its BIOS
// queues with no modifier, Shift, Ctrl or Alt; which key types each
// character; and what a key press can do. A front end maps its native keys
// to `pc_key`s, keeps what only it has (text input, its own close keys), and
// hands each `key_action` to `apply_key`.
#pragma once

#include <cstdint>
#include <optional>

namespace screen_runtime {

class host;

// In scan-code order, the grey keys (E0h-prefixed on the wire) last.
enum class pc_key : std::uint8_t {
    escape,
    digit_1, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9, digit_0,
    minus, equals, backspace,
    tab_key,  // not `tab`: the terminal library's header makes that a macro
    q, w, e, r, t, y, u, i, o, p, left_bracket, right_bracket, enter,
    a, s, d, f, g, h, j, k, l, semicolon, apostrophe, grave,
    backslash, z, x, c, v, b, n, m, comma, period, slash,
    keypad_multiply, space,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10,
    keypad_7, keypad_8, keypad_9, keypad_minus, keypad_4, keypad_5, keypad_6, keypad_plus,
    keypad_1, keypad_2, keypad_3, keypad_0, keypad_period,
    extra_backslash,  // the 102nd key of European keyboards, between left Shift and Z
    f11, f12,
    keypad_enter, keypad_divide,
    home, up, page_up, left, right, end, down, page_down, insert, del,
};
inline constexpr int pc_key_count = static_cast<int>(pc_key::del) + 1;

// The key of a letter, 'a' to 'z' or 'A' to 'Z'.
pc_key letter_key(char letter);

// Which of a key's four entries a press gives.
enum class pc_column : std::uint8_t { normal, shift, ctrl, alt };

// Alt before Ctrl before Shift, as the PC's keyboard handler reads them.
constexpr pc_column column_for(bool shift, bool ctrl, bool alt) {
    return alt ? pc_column::alt : ctrl ? pc_column::ctrl : shift ? pc_column::shift : pc_column::normal;
}

enum class pc_key_kind : std::uint8_t {
    typed,   // its normal and Shift entries are characters a layout may read otherwise
    keypad,  // a cursor or editing key whose Shift entry is its digit (or point)
    fixed,   // the same entries on every layout
};
pc_key_kind kind_of(pc_key key);

// The column a press of this key picks with these modifiers and Num Lock.
// On the keypad's digit keys Num Lock turns Shift round, as on a PC: Shift
// or Num Lock gives the digit (Shift 4737h for keypad 7 with Num Lock off),
// both together the cursor key (4700h). Ctrl and Alt come first as ever.
pc_column column_for(pc_key key, bool shift, bool ctrl, bool alt, bool num_lock);

struct pc_entry {
    std::uint8_t character;
    std::uint8_t scan_code;
    friend bool operator==(const pc_entry&, const pc_entry&) = default;
};

// The entry a key queues in a column; none where that combination adds
// nothing (Ctrl+1, Alt with a keypad digit).
std::optional<pc_entry> entry_of(pc_key key, pc_column column);
// The scan code of the key's own entry, the one it queues with no modifier.
std::uint8_t scan_code_of(pc_key key);

// A key with the modifier that picks its column.
struct pc_stroke {
    pc_key key;
    pc_column column = pc_column::normal;
    friend bool operator==(const pc_stroke&, const pc_stroke&) = default;
};

// The stroke that types this character on a US keyboard (every character
// below 128 has one, none above): a key that types it alone, else Shift,
// else Ctrl with the key of its letter or symbol (0Ah is Ctrl+J).
std::optional<pc_stroke> stroke_for_character(std::uint8_t character);
// Its scan code, 0 where no key types the character.
std::uint8_t scan_code_for_character(std::uint8_t character);

// What a key press does, in the terms of the host.
struct key_action {
    enum kind : std::uint8_t { nothing, press, pause, close } what = nothing;
    std::uint8_t character = 0;  // for press
    std::uint8_t scan_code = 0;  // for press
    friend bool operator==(const key_action&, const key_action&) = default;
};

constexpr key_action press_of(std::uint8_t character, std::uint8_t scan_code) {
    return {key_action::press, character, scan_code};
}
inline constexpr key_action pause_action{key_action::pause};
inline constexpr key_action close_action{key_action::close};

// The stroke's entry as a press; nothing where the PC queues nothing.
key_action press_of(pc_stroke stroke);

// The one place a key action reaches the runtime. Any thread.
void apply_key(host& h, const key_action& action);

}  // namespace screen_runtime
