// SPDX-License-Identifier: GPL-2.0-or-later
// What a key press on a Windows keyboard means to the runtime: the character
// code and scan code a PC keyboard handler would queue, or Pause, or a close.
#pragma once

#include <cstdint>
#include <optional>

namespace screen_runtime::win32_keys {

enum class action_kind : std::uint8_t { none, press, pause, close };

struct key_action {
    action_kind kind = action_kind::none;
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    friend bool operator==(const key_action&, const key_action&) = default;
};

struct modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// A key going down (WM_KEYDOWN / WM_SYSKEYDOWN): virtual_key is the message's
// wParam, extended its lParam bit 24 (the grey keys beside the keypad).
// Keys that type a printable character in their current state give none:
// their WM_CHAR carries the character.
key_action action_for_key(unsigned virtual_key, bool extended, modifiers held);

// A typed character (WM_CHAR) with the scan code from its lParam bits 16-23.
// Control characters give none (the key-down already queued their key), as do
// characters the screen cannot show.
key_action action_for_character(char32_t character, std::uint8_t scan_code);

}  // namespace screen_runtime::win32_keys
