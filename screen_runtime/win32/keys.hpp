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
    bool num_lock = false;  // the lock is on
};

// The PC key of a virtual key; `extended` tells the grey keys and the
// keypad's Enter from their keypad and main-block twins. None for keys that
// add nothing.
std::optional<pc_key> pc_key_for(unsigned virtual_key, bool extended);

// Whether a key-down leaves its press to the character TranslateMessage made
// of it; `types_text`: a printable character (or a dead key's accent)
// follows the key-down. So it is with neither Ctrl nor Alt, where the
// layout reads the key, and with both, which is Right Alt on many layouts.
// Otherwise the key-down is the whole press and its character messages are
// to be dropped: Ctrl with the keypad's * types a '*' too, and a PC queues
// 9600h alone.
bool character_decides(modifiers held, bool types_text);

// A key going down (WM_KEYDOWN / WM_SYSKEYDOWN): virtual_key is the message's
// wParam, extended its lParam bit 24 (the grey keys beside the keypad).
// Nothing where the character decides (see above).
key_action action_for_key(unsigned virtual_key, bool extended, modifiers held, bool types_text);

// A typed character (WM_CHAR) with the scan code from its lParam bits 16-23.
// Control characters give nothing (the key-down already queued their key), as
// do characters the screen cannot show.
key_action action_for_character(char32_t character, std::uint8_t scan_code);

}  // namespace screen_runtime::win32
