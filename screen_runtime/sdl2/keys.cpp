// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/sdl2/keys.hpp"

#include <cstring>

#include "screen_runtime/core/cp437.hpp"

namespace screen_runtime::sdl2 {
namespace {

// Break, Pause and the close keys come before the PC keys: they queue nothing.
key_action control_key(SDL_Scancode key, bool ctrl, bool alt) {
    if (key == SDL_SCANCODE_PAUSE || (ctrl && key == SDL_SCANCODE_NUMLOCKCLEAR)) {
        // Ctrl+Pause is Break; on its own, or as Ctrl+Num Lock, it is Pause.
        return ctrl && key == SDL_SCANCODE_PAUSE ? close_action : pause_action;
    }
    if ((ctrl && key == SDL_SCANCODE_SCROLLLOCK) || (alt && !ctrl && key == SDL_SCANCODE_F4))
        return close_action;
    return {};
}

key_meaning awaiting_text(pc_key key, key_action fallback) {
    return {fallback, true, scan_code_of(key)};
}

}  // namespace

key_meaning key_down_meaning(SDL_Scancode key, std::uint16_t modifiers) {
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool left_alt = modifiers & KMOD_LALT;
    const bool right_alt = modifiers & (KMOD_RALT | KMOD_MODE);
    const bool shift = modifiers & KMOD_SHIFT;
    if (const key_action control = control_key(key, ctrl, left_alt || right_alt);
        control.what != key_action::nothing)
        return {control};
    const std::optional<pc_key> pc = pc_key_for(key);
    if (!pc)
        return {};  // modifiers and locks on their own, unknown keys
    const pc_key_kind kind = kind_of(*pc);
    const bool typed = kind == pc_key_kind::typed ||
                       (kind == pc_key_kind::keypad && (modifiers & KMOD_NUM) && !shift);
    // Right Alt (AltGr) and Ctrl+Alt type characters on many layouts: the
    // text decides, and only a key that types nothing is Alt+key.
    if (typed && (right_alt || (ctrl && left_alt)))
        return awaiting_text(*pc, press_of({*pc, pc_column::alt}));
    if (typed && !ctrl && !left_alt)
        return awaiting_text(*pc, {});  // a dead key types nothing yet
    return {press_of({*pc, column_for(shift, ctrl, left_alt || right_alt)})};
}

void host_keys::take(const key_action& action) {
    if (host_ && (accepting || action.what == key_action::close))  // closing works even behind a box
        apply_key(*host_, action);
}

void key_reader::key_down(SDL_Scancode key, std::uint16_t modifiers) {
    settle();
    const key_meaning meaning = key_down_meaning(key, modifiers);
    if (meaning.await_text) {
        waiting_ = meaning;
        return;
    }
    pass_on(meaning.action);
    // Alt+letter still sends the letter as text, and Break or Alt+F4 may too.
    swallow_text_ = true;
}

void key_reader::text(const char* utf8) {
    const bool paired = waiting_for_text();
    const std::uint8_t scan_code = waiting_.scan_code;
    waiting_ = {};
    if (swallow_text_ && !paired) {
        swallow_text_ = false;
        return;
    }
    swallow_text_ = false;
    bool first = true;
    for (const char *p = utf8, *end = utf8 + std::strlen(utf8); p < end;) {
        const char32_t c = next_utf8(p, end);
        const std::optional<std::uint8_t> code = unicode_to_cp437(c);
        if (!code)
            continue;  // the screen cannot show it: no press
        // The first character belongs to the key; further ones (an input
        // method's commit) get the scan code of their key on a US keyboard.
        std::uint8_t scan = paired && first ? scan_code : scan_code_for_character(*code);
        // E0h with a scan code would read back as a grey key: keep it a character.
        if (*code == 0xE0)
            scan = 0;
        pass_on(press_of(*code, scan));
        first = false;
    }
}

void key_reader::pass_on(const key_action& action) {
    if (action.what != key_action::nothing)
        sink_.take(action);
}

void key_reader::settle() {
    if (waiting_for_text())
        pass_on(waiting_.action);  // no text came: the fallback, if any
    waiting_ = {};
    swallow_text_ = false;
}

}  // namespace screen_runtime::sdl2
