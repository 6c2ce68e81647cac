// SPDX-License-Identifier: GPL-2.0-or-later
// Key presses as a program reading the PC's key queue expects them: each
// SDL key-down becomes at most one entry (character code, scan code). The
// scan code comes from the key's position, the character from SDL's text
// input when the key types one (so Shift, Caps Lock and the user's layout
// count), and from the table for Ctrl, Alt and keys that type nothing.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace screen_runtime::sdl2 {

// One column of the table: an entry, or no press at all.
struct key_column {
    bool present = false;
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
};

enum class key_kind : std::uint8_t {
    typed,   // the character comes from text input; the table gives the scan code
    keypad,  // typed while Num Lock is on (and Shift is up), otherwise like fixed
    fixed,   // the table gives everything
};

struct key_row {
    SDL_Scancode key;
    key_kind kind;
    key_column normal, shift, ctrl, alt;
};

// The row of a key, or nullptr for keys that add nothing (modifiers, locks,
// keys the PC keyboard lacks).
const key_row* find_key_row(SDL_Scancode key);

// What a key-down means before its text is known.
struct key_meaning {
    enum kind { nothing, entry, await_text, pause, close } what = nothing;
    key_column press;     // for `entry`, and for `await_text` when no text comes
    std::uint8_t scan_code = 0;  // for `await_text`: the scan code the text gets
};

key_meaning key_down_meaning(SDL_Scancode key, std::uint16_t modifiers);

// Where translated keys go: the host in the program, a recorder in tests.
class key_sink {
public:
    virtual ~key_sink() = default;
    virtual void press(std::uint8_t character, std::uint8_t scan_code) = 0;
    virtual void pause() = 0;
    virtual void close() = 0;
};

// The one place that turns a meaning into a call on the sink.
void deliver(key_sink& sink, const key_meaning& meaning);

// Pairs each key-down with the text SDL sends right after it, once.
class key_reader {
public:
    explicit key_reader(key_sink& sink) : sink_(sink) {}

    void key_down(SDL_Scancode key, std::uint16_t modifiers);
    void text(const char* utf8);
    // No more events came: a key still waiting for its text gets its fallback.
    void settle();
    bool waiting_for_text() const { return waiting_.what == key_meaning::await_text; }

private:
    key_sink& sink_;
    key_meaning waiting_;
    bool swallow_text_ = false;  // the last key-down was complete without its text
};

}  // namespace screen_runtime::sdl2
