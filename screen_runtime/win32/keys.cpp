// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/win32/keys.hpp"

#include <windows.h>

#include "screen_runtime/core/cp437.hpp"

namespace screen_runtime::win32 {
namespace {

using K = pc_key;

// Virtual key to PC key. The cursor block's keys arrive with the same
// virtual key from the keypad (Num Lock off), the extended flag tells them
// apart; so does it Enter from the keypad's Enter.
struct key_map_row {
    unsigned virtual_key;
    pc_key key;           // without the extended flag
    pc_key extended_key;  // with it
};
constexpr key_map_row same(unsigned virtual_key, pc_key key) { return {virtual_key, key, key}; }

constexpr key_map_row key_map[] = {
    {VK_RETURN, K::enter, K::keypad_enter},
    same(VK_ESCAPE, K::escape),
    same(VK_BACK, K::backspace),
    same(VK_TAB, K::tab_key),
    same(VK_SPACE, K::space),

    same(VK_F1, K::f1), same(VK_F2, K::f2), same(VK_F3, K::f3), same(VK_F4, K::f4),
    same(VK_F5, K::f5), same(VK_F6, K::f6), same(VK_F7, K::f7), same(VK_F8, K::f8),
    same(VK_F9, K::f9), same(VK_F10, K::f10), same(VK_F11, K::f11), same(VK_F12, K::f12),

    {VK_HOME, K::keypad_7, K::home},
    {VK_UP, K::keypad_8, K::up},
    {VK_PRIOR, K::keypad_9, K::page_up},
    {VK_LEFT, K::keypad_4, K::left},
    {VK_RIGHT, K::keypad_6, K::right},
    {VK_END, K::keypad_1, K::end},
    {VK_DOWN, K::keypad_2, K::down},
    {VK_NEXT, K::keypad_3, K::page_down},
    {VK_INSERT, K::keypad_0, K::insert},
    {VK_DELETE, K::keypad_period, K::del},

    same('1', K::digit_1), same('2', K::digit_2), same('3', K::digit_3), same('4', K::digit_4),
    same('5', K::digit_5), same('6', K::digit_6), same('7', K::digit_7), same('8', K::digit_8),
    same('9', K::digit_9), same('0', K::digit_0),
    same(VK_OEM_MINUS, K::minus),
    same(VK_OEM_PLUS, K::equals),
    same(VK_OEM_4, K::left_bracket),
    same(VK_OEM_6, K::right_bracket),
    same(VK_OEM_5, K::backslash),
    same(VK_OEM_1, K::semicolon),
    same(VK_OEM_7, K::apostrophe),
    same(VK_OEM_3, K::grave),
    same(VK_OEM_COMMA, K::comma),
    same(VK_OEM_PERIOD, K::period),
    same(VK_OEM_2, K::slash),
    same(VK_OEM_102, K::extra_backslash),

    // The keypad's own keys. Its digits and point come as VK_NUMPADn and
    // VK_DECIMAL only while Num Lock is on; keypad 5 with it off is VK_CLEAR.
    same(VK_MULTIPLY, K::keypad_multiply),
    same(VK_SUBTRACT, K::keypad_minus),
    same(VK_ADD, K::keypad_plus),
    same(VK_DIVIDE, K::keypad_divide),
    same(VK_CLEAR, K::keypad_5),
    same(VK_NUMPAD0, K::keypad_0), same(VK_NUMPAD1, K::keypad_1), same(VK_NUMPAD2, K::keypad_2),
    same(VK_NUMPAD3, K::keypad_3), same(VK_NUMPAD4, K::keypad_4), same(VK_NUMPAD5, K::keypad_5),
    same(VK_NUMPAD6, K::keypad_6), same(VK_NUMPAD7, K::keypad_7), same(VK_NUMPAD8, K::keypad_8),
    same(VK_NUMPAD9, K::keypad_9),
    same(VK_DECIMAL, K::keypad_period),
};

// Windows has applied Num Lock already: these are the keypad typing digits
// (Shift with Num Lock on arrives as VK_HOME and the rest).
bool num_lock_digit(unsigned virtual_key) {
    return (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) || virtual_key == VK_DECIMAL;
}

// The column of a press. On the keypad Windows has turned Num Lock round by
// Shift already (VK_HOME, not VK_NUMPAD7, for Shift with Num Lock on); Shift
// with Num Lock off it leaves alone, where a PC gives the digit.
pc_column column_of(pc_key key, unsigned virtual_key, modifiers held) {
    if (kind_of(key) != pc_key_kind::keypad)
        return column_for(held.shift, held.ctrl, held.alt);
    const bool digit = num_lock_digit(virtual_key) || (held.shift && !held.num_lock);
    return column_for(digit, held.ctrl, held.alt);
}

// Pause and the close keys queue nothing. Ctrl+Num Lock arrives as VK_PAUSE,
// Ctrl+Pause and Ctrl+Scroll Lock as VK_CANCEL.
key_action control_key(unsigned virtual_key, modifiers held) {
    const bool ctrl_only = held.ctrl && !held.alt;
    if (virtual_key == VK_PAUSE || (ctrl_only && virtual_key == VK_NUMLOCK))
        return pause_action;
    if (virtual_key == VK_CANCEL || (ctrl_only && virtual_key == VK_SCROLL) ||
        (held.alt && !held.ctrl && virtual_key == VK_F4))
        return close_action;
    return {};
}

}  // namespace

std::optional<pc_key> pc_key_for(unsigned virtual_key, bool extended) {
    if (virtual_key >= 'A' && virtual_key <= 'Z')
        return letter_key(static_cast<char>(virtual_key));
    for (const key_map_row& row : key_map)
        if (row.virtual_key == virtual_key)
            return extended ? row.extended_key : row.key;
    return std::nullopt;
}

bool character_decides(modifiers held, bool types_text) { return types_text && held.ctrl == held.alt; }

key_action action_for_key(unsigned virtual_key, bool extended, modifiers held, bool types_text) {
    if (const key_action control = control_key(virtual_key, held); control.what != key_action::nothing)
        return control;
    if (character_decides(held, types_text))
        return {};  // WM_CHAR brings the layout's character, with the key's scan code
    const std::optional<pc_key> key = pc_key_for(virtual_key, extended);
    if (!key)
        return {};
    // Ctrl+Alt that types nothing is Alt: Alt counts first on a PC (1E00h for A).
    return press_of({*key, column_of(*key, virtual_key, held)});
}

key_action action_for_character(char32_t character, std::uint8_t scan_code) {
    if (character < 0x20 || character == 0x7F)
        return {};
    const std::optional<std::uint8_t> code = unicode_to_cp437(character);
    if (!code)
        return {};
    return press_of(*code, scan_code);
}

}  // namespace screen_runtime::win32
