// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal input as PC key presses. The curses library decodes the
// terminal's escape sequences into key codes; the maps here turn those codes
// and typed characters into PC keys, whose entries (character code, scan
// code) the core's PC keyboard gives. Nothing here needs a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "screen_runtime/core/pc_keyboard.hpp"

namespace screen_runtime::terminal {

// One unit of input as get_wch hands it over: a typed character, or a key
// code (KEY_UP, KEY_F(1), ...) decoded from an escape sequence.
struct terminal_input {
    bool is_key_code = false;
    std::uint32_t value = 0;
};

// A key the library gives a fixed code, plain and with Alt (Escape first):
// the PC key and column each means, if any.
struct key_code_row {
    int code;
    std::optional<pc_stroke> plain;
    std::optional<pc_stroke> alt;
};
std::span<const key_code_row> key_code_table();

// Modified cursor keys have no fixed code: terminfo names them (kUP5 is
// Ctrl+Up) and the library numbers them when it loads the terminal's entry.
struct named_key_row {
    const char* name;
    pc_stroke stroke;
};
std::span<const named_key_row> named_key_table();

// The application keypad: what a terminal in keypad mode (which curses
// asks for) sends for the keypad's keys, ESC O and a final byte, xterm's
// modifier parameter between them where it adds one (ESC O 5 j is Ctrl+*).
// terminfo names few of them (xterm's ka1 is ESC O w), tmux's and screen's
// entries none. The terminal sends these where it would otherwise type the
// key's character, so each is the PC's keypad key as it types with Num Lock
// on: ESC O w is keypad 7's 4737h. Keys a PC keypad lacks (the comma and
// equals of some keypads) type their character as the main block's keys.
struct keypad_sequence_row {
    char final;
    pc_key key;
    // With Alt. A terminal cannot enter character codes with Alt and the
    // keypad, so Alt with a digit takes its grey twin's entry.
    std::optional<pc_stroke> alt;
};
std::span<const keypad_sequence_row> keypad_sequence_table();

// The press an application keypad sequence stands for: its final byte,
// its modifier parameter (xterm's: 1 + Shift 1, Alt 2, Ctrl 4; 0 for none)
// and whether an Escape came first (Alt, as tmux sends it). Nothing for
// other finals.
key_action translate_keypad_sequence(std::uint32_t final, int modifier, bool alt);

class key_translator {
public:
    // A code the library assigned at run time to a sequence of this
    // terminal's: what it means plain and with Alt. It goes before the
    // fixed codes' meaning, which is a guess at what terminals send.
    void bind(int code, key_action plain, key_action alt);
    // `alt`: the input came right after an Escape, as terminals send Alt+key.
    key_action translate(terminal_input input, bool alt) const;

private:
    struct bound_code {
        int code;
        key_action plain, alt;
    };
    std::vector<bound_code> bound_;
};

// With a curses screen current: binds the codes of the named keys and of
// the application keypad's sequences this terminal describes, and teaches
// curses the cursor keys' plain-mode sequences, which terminals that ignore
// keypad mode keep sending. Keypad sequences the terminal does not describe
// reach decode_batch as characters, which reads them there.
void bind_terminal_keys(key_translator& translator);

// Typed characters alone, with no curses key codes involved.
key_action translate_character(std::uint32_t character);
key_action translate_alt_character(std::uint32_t character);

// What one read of the terminal delivered.
struct decoded_input {
    std::vector<key_action> keys;  // none of them `nothing`
    bool resized = false;          // the terminal's size changed (KEY_RESIZE)
};

// Turns what one read of the terminal delivered into actions: an Escape
// directly followed by more input in the same batch is Alt on that input;
// escape sequences curses did not know are the application keypad's, or
// type nothing.
decoded_input decode_batch(std::span<const terminal_input> batch, const key_translator& translator);

}  // namespace screen_runtime::terminal
