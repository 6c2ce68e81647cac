// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/sdl2/keys.hpp"

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/keyboard.hpp"

namespace screen_runtime::sdl2 {
namespace {

key_meaning entry_of(const key_column& column) {
    key_meaning meaning;
    if (column.present) {
        meaning.what = key_meaning::entry;
        meaning.press = column;
    }
    return meaning;
}

key_meaning simple(key_meaning::kind what) {
    key_meaning meaning;
    meaning.what = what;
    return meaning;
}

// Break, Pause and the close keys come before the table: they queue nothing.
bool control_key(SDL_Scancode key, bool ctrl, bool alt, key_meaning& meaning) {
    if (key == SDL_SCANCODE_PAUSE || (ctrl && key == SDL_SCANCODE_NUMLOCKCLEAR)) {
        // Ctrl+Pause is Break; on its own, or as Ctrl+Num Lock, it is Pause.
        meaning = simple(ctrl && key == SDL_SCANCODE_PAUSE ? key_meaning::close : key_meaning::pause);
        return true;
    }
    if ((ctrl && key == SDL_SCANCODE_SCROLLLOCK) || (alt && !ctrl && key == SDL_SCANCODE_F4)) {
        meaning = simple(key_meaning::close);
        return true;
    }
    return false;
}

}  // namespace

key_meaning key_down_meaning(SDL_Scancode key, std::uint16_t modifiers) {
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool left_alt = modifiers & KMOD_LALT;
    const bool right_alt = modifiers & (KMOD_RALT | KMOD_MODE);
    const bool shift = modifiers & KMOD_SHIFT;
    key_meaning meaning;
    if (control_key(key, ctrl, left_alt || right_alt, meaning))
        return meaning;
    const key_row* row = find_key_row(key);
    if (!row)
        return meaning;  // modifiers and locks on their own, unknown keys
    const bool typed = row->kind == key_kind::typed ||
                       (row->kind == key_kind::keypad && (modifiers & KMOD_NUM) && !shift);
    // Right Alt (AltGr) and Ctrl+Alt type characters on many layouts: the
    // text decides, and only a key that types nothing is Alt+key.
    if (typed && (right_alt || (ctrl && left_alt))) {
        meaning.what = key_meaning::await_text;
        meaning.press = row->alt;
        meaning.scan_code = row->normal.scan_code;
        return meaning;
    }
    if (left_alt || right_alt)
        return entry_of(row->alt);
    if (ctrl)
        return entry_of(row->ctrl);
    if (typed) {
        meaning.what = key_meaning::await_text;  // a dead key types nothing yet
        meaning.scan_code = row->normal.scan_code;
        return meaning;
    }
    return entry_of(shift ? row->shift : row->normal);
}

void deliver(key_sink& sink, const key_meaning& meaning) {
    switch (meaning.what) {
    case key_meaning::entry:
        sink.press(meaning.press.character, meaning.press.scan_code);
        break;
    case key_meaning::await_text:  // no text came: the fallback, if any
        if (meaning.press.present)
            sink.press(meaning.press.character, meaning.press.scan_code);
        break;
    case key_meaning::pause: sink.pause(); break;
    case key_meaning::close: sink.close(); break;
    case key_meaning::nothing: break;
    }
}

void key_reader::key_down(SDL_Scancode key, std::uint16_t modifiers) {
    settle();
    const key_meaning meaning = key_down_meaning(key, modifiers);
    if (meaning.what == key_meaning::await_text) {
        waiting_ = meaning;
        return;
    }
    deliver(sink_, meaning);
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
    for (const auto* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
        char32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3F);
        const std::optional<std::uint8_t> code = unicode_to_cp437(c);
        if (!code)
            continue;  // the screen cannot show it: no press
        key_meaning meaning;
        meaning.what = key_meaning::entry;
        // The first character belongs to the key; further ones (an input
        // method's commit) get the scan code of their key on a US keyboard.
        std::uint8_t scan = paired && first ? scan_code : detail::scan_code_for_character(*code);
        // E0h with a scan code would read back as a grey key: keep it a character.
        if (*code == 0xE0)
            scan = 0;
        meaning.press = {true, *code, scan};
        deliver(sink_, meaning);
        first = false;
    }
}

void key_reader::settle() {
    if (waiting_for_text())
        deliver(sink_, waiting_);
    waiting_ = {};
    swallow_text_ = false;
}

}  // namespace screen_runtime::sdl2
