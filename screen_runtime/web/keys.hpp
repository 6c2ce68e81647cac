// SPDX-License-Identifier: GPL-2.0-or-later
// Key presses from the page's keydown events: KeyboardEvent.code (the key's
// position, whatever the layout) picks the PC key; KeyboardEvent.key, when it
// is one character, is the character the user's layout types with it, for
// the keys that type (so Shift, Caps Lock and AltGr count); Ctrl, Alt and
// the keys that type nothing take their entries from the PC keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "screen_runtime/core/pc_keyboard.hpp"

namespace screen_runtime::web {

// The PC key at this KeyboardEvent.code; none for modifiers, locks and keys
// the PC keyboard lacks.
std::optional<pc_key> pc_key_for(std::string_view code);

// KeyboardEvent's modifier state, as the page passes it.
struct key_modifiers {
    bool shift = false, ctrl = false, alt = false, alt_graph = false, num_lock = false;
};

// What a keydown does. `typed` is KeyboardEvent.key when that is a single
// character (in UTF-8), else empty ("Enter", "Dead", "Unidentified").
key_action key_down_action(std::string_view code, std::string_view typed, key_modifiers modifiers);

}  // namespace screen_runtime::web
