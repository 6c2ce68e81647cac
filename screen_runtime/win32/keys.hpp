// SPDX-License-Identifier: GPL-2.0-or-later
// What a key press on a Windows keyboard means to the runtime: the PC key it
// is, and so the entry a PC keyboard handler would queue, or Pause, or a close.
#pragma once

#include <cstdint>
#include <optional>

#include "screen_runtime/core/pc_keyboard.hpp"

namespace screen_runtime::win32 {

struct modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The PC key of a virtual key; `extended` tells the grey keys and the
// keypad's Enter from their keypad and main-block twins. None for keys that
// add nothing.
std::optional<pc_key> pc_key_for(unsigned virtual_key, bool extended);

// A key going down (WM_KEYDOWN / WM_SYSKEYDOWN): virtual_key is the message's
// wParam, extended its lParam bit 24 (the grey keys beside the keypad).
// Keys that type a printable character in their current state give nothing:
// their WM_CHAR carries the character.
key_action action_for_key(unsigned virtual_key, bool extended, modifiers held);

// A typed character (WM_CHAR) with the scan code from its lParam bits 16-23.
// Control characters give nothing (the key-down already queued their key), as
// do characters the screen cannot show.
key_action action_for_character(char32_t character, std::uint8_t scan_code);

}  // namespace screen_runtime::win32
