// SPDX-License-Identifier: GPL-2.0-or-later
// Key presses as a program reading the PC's key queue expects them: each
// SDL key-down becomes at most one entry (character code, scan code). The
// key's position (its SDL scancode) picks the PC key; the character comes
// from SDL's text input when the key types one (so Shift, Caps Lock and the
// user's layout count), and from the PC keyboard for Ctrl, Alt and keys that
// type nothing.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "screen_runtime/core/pc_keyboard.hpp"

namespace screen_runtime::sdl2 {

// The PC key at this position; none for keys that add nothing (modifiers,
// locks, keys the PC keyboard lacks).
std::optional<pc_key> pc_key_for(SDL_Scancode key);

// What a key-down means before its text is known.
struct key_meaning {
    key_action action;           // what it does, or, awaiting text, what it does if none comes
    bool await_text = false;     // the text that follows decides the character
    std::uint8_t scan_code = 0;  // awaiting text: the scan code the text gets
};

key_meaning key_down_meaning(SDL_Scancode key, std::uint16_t modifiers);

// Where translated keys go: the host in the program, a recorder in tests.
class key_sink {
public:
    virtual ~key_sink() = default;
    virtual void take(const key_action& action) = 0;
};

// Passes keys to the host; drops presses and Pause while a box is open or
// the window has no keyboard focus, but a close always goes through.
class host_keys final : public key_sink {
public:
    void attach(host& h) { host_ = &h; }  // in start(); no key comes before it
    void take(const key_action& action) override;
    bool accepting = true;

private:
    host* host_ = nullptr;
};

// Pairs each key-down with the text SDL sends right after it, once.
class key_reader {
public:
    explicit key_reader(key_sink& sink) : sink_(sink) {}

    void key_down(SDL_Scancode key, std::uint16_t modifiers);
    void text(const char* utf8);
    // No more events came: a key still waiting for its text gets its fallback.
    void settle();
    bool waiting_for_text() const { return waiting_.await_text; }

private:
    void pass_on(const key_action& action);

    key_sink& sink_;
    key_meaning waiting_;
    bool swallow_text_ = false;  // the last key-down was complete without its text
};

}  // namespace screen_runtime::sdl2
