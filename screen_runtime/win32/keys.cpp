// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/win32/keys.hpp"

#include <windows.h>

#include <array>

#include "screen_runtime/core/cp437.hpp"

namespace screen_runtime::win32_keys {
namespace {

constexpr key_action none{};
constexpr key_action pause{action_kind::pause, 0, 0};
constexpr key_action close{action_kind::close, 0, 0};
constexpr key_action press(std::uint8_t character, std::uint8_t scan_code) {
    return {action_kind::press, character, scan_code};
}
constexpr key_action scan(std::uint8_t scan_code) { return press(0, scan_code); }

struct key_row {
    unsigned virtual_key;
    key_action normal, shift, ctrl, alt;
    bool cursor_key;  // grey versions queue E0h as their character
};

// The PC keyboard handler's codes per key and modifier. Keys that type
// printable text leave their normal and shift columns to WM_CHAR.
constexpr key_row rows[] = {
    {VK_RETURN, press(0x0D, 0x1C), press(0x0D, 0x1C), press(0x0A, 0x1C), scan(0x1C), false},
    {VK_ESCAPE, press(0x1B, 0x01), press(0x1B, 0x01), press(0x1B, 0x01), scan(0x01), false},
    {VK_BACK, press(0x08, 0x0E), press(0x08, 0x0E), press(0x7F, 0x0E), scan(0x0E), false},
    {VK_TAB, press(0x09, 0x0F), scan(0x0F), scan(0x94), scan(0xA5), false},
    {VK_SPACE, none, none, none, press(0x20, 0x39), false},

    {VK_F1, scan(0x3B), scan(0x54), scan(0x5E), scan(0x68), false},
    {VK_F2, scan(0x3C), scan(0x55), scan(0x5F), scan(0x69), false},
    {VK_F3, scan(0x3D), scan(0x56), scan(0x60), scan(0x6A), false},
    {VK_F4, scan(0x3E), scan(0x57), scan(0x61), close, false},
    {VK_F5, scan(0x3F), scan(0x58), scan(0x62), scan(0x6C), false},
    {VK_F6, scan(0x40), scan(0x59), scan(0x63), scan(0x6D), false},
    {VK_F7, scan(0x41), scan(0x5A), scan(0x64), scan(0x6E), false},
    {VK_F8, scan(0x42), scan(0x5B), scan(0x65), scan(0x6F), false},
    {VK_F9, scan(0x43), scan(0x5C), scan(0x66), scan(0x70), false},
    {VK_F10, scan(0x44), scan(0x5D), scan(0x67), scan(0x71), false},
    {VK_F11, scan(0x85), scan(0x87), scan(0x89), scan(0x8B), false},
    {VK_F12, scan(0x86), scan(0x88), scan(0x8A), scan(0x8C), false},

    {VK_HOME, scan(0x47), scan(0x47), scan(0x77), scan(0x97), true},
    {VK_UP, scan(0x48), scan(0x48), scan(0x8D), scan(0x98), true},
    {VK_PRIOR, scan(0x49), scan(0x49), scan(0x84), scan(0x99), true},
    {VK_LEFT, scan(0x4B), scan(0x4B), scan(0x73), scan(0x9B), true},
    {VK_RIGHT, scan(0x4D), scan(0x4D), scan(0x74), scan(0x9D), true},
    {VK_END, scan(0x4F), scan(0x4F), scan(0x75), scan(0x9F), true},
    {VK_DOWN, scan(0x50), scan(0x50), scan(0x91), scan(0xA0), true},
    {VK_NEXT, scan(0x51), scan(0x51), scan(0x76), scan(0xA1), true},
    {VK_INSERT, scan(0x52), scan(0x52), scan(0x92), scan(0xA2), true},
    {VK_DELETE, scan(0x53), scan(0x53), scan(0x93), scan(0xA3), true},

    {'1', none, none, none, scan(0x78), false},
    {'2', none, none, scan(0x03), scan(0x79), false},
    {'3', none, none, none, scan(0x7A), false},
    {'4', none, none, none, scan(0x7B), false},
    {'5', none, none, none, scan(0x7C), false},
    {'6', none, none, press(0x1E, 0x07), scan(0x7D), false},
    {'7', none, none, none, scan(0x7E), false},
    {'8', none, none, none, scan(0x7F), false},
    {'9', none, none, none, scan(0x80), false},
    {'0', none, none, none, scan(0x81), false},
    {VK_OEM_MINUS, none, none, press(0x1F, 0x0C), scan(0x82), false},
    {VK_OEM_PLUS, none, none, none, scan(0x83), false},
    {VK_OEM_4, none, none, press(0x1B, 0x1A), scan(0x1A), false},  // [
    {VK_OEM_6, none, none, press(0x1D, 0x1B), scan(0x1B), false},  // ]
    {VK_OEM_5, none, none, press(0x1C, 0x2B), scan(0x2B), false},  // backslash

    // Ctrl+Num Lock arrives as VK_PAUSE, Ctrl+Pause and Ctrl+Scroll Lock as VK_CANCEL.
    {VK_PAUSE, pause, pause, pause, pause, false},
    {VK_NUMLOCK, none, none, pause, none, false},
    {VK_CANCEL, close, close, close, close, false},
    {VK_SCROLL, none, none, close, none, false},
};

// Scan codes of the letters A-Z on a PC keyboard.
constexpr std::array<std::uint8_t, 26> letter_scan_codes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

const key_row* find_row(unsigned virtual_key) {
    for (const key_row& row : rows)
        if (row.virtual_key == virtual_key)
            return &row;
    return nullptr;
}

key_action column(const key_row& row, modifiers held) {
    if (held.ctrl && held.alt) {
        // Right Alt on many layouts is Ctrl+Alt and types text: only the
        // keys that hold or end the run keep their meaning.
        const key_action normal = row.normal;
        return normal.kind == action_kind::pause || normal.kind == action_kind::close ? normal : none;
    }
    if (held.alt)
        return row.alt;
    if (held.ctrl)
        return row.ctrl;
    return held.shift ? row.shift : row.normal;
}

}  // namespace

key_action action_for_key(unsigned virtual_key, bool extended, modifiers held) {
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        if (held.ctrl == held.alt)
            return none;  // typed (or Right Alt text): WM_CHAR brings it
        const std::uint8_t scan_code = letter_scan_codes[virtual_key - 'A'];
        return held.ctrl ? press(static_cast<std::uint8_t>(virtual_key - 'A' + 1), scan_code)
                         : scan(scan_code);
    }
    const key_row* row = find_row(virtual_key);
    if (!row)
        return none;
    key_action action = column(*row, held);
    if (row->cursor_key && action.kind == action_kind::press) {
        if (!extended && held.alt)
            return none;  // Alt with the keypad enters character codes on a PC
        if (extended && !held.alt)
            action.character = 0xE0;
    }
    if (virtual_key == VK_RETURN && extended && action.kind == action_kind::press)
        action.scan_code = held.alt ? 0xA6 : 0xE0;  // the keypad's Enter
    return action;
}

key_action action_for_character(char32_t character, std::uint8_t scan_code) {
    if (character < 0x20 || character == 0x7F)
        return none;
    const std::optional<std::uint8_t> code = unicode_to_cp437(character);
    if (!code)
        return none;
    return press(*code, scan_code);
}

}  // namespace screen_runtime::win32_keys
