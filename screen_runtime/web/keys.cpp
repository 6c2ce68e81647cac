// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/web/keys.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/web/frontend.hpp"

namespace screen_runtime::web {
namespace {

struct key_map_row {
    std::string_view code;
    pc_key key;
};

using K = pc_key;

// Sorted by code for a binary search; checked at compile time.
constexpr std::array key_map = {
    key_map_row{"ArrowDown", K::down}, key_map_row{"ArrowLeft", K::left},
    key_map_row{"ArrowRight", K::right}, key_map_row{"ArrowUp", K::up},
    key_map_row{"Backquote", K::grave}, key_map_row{"Backslash", K::backslash},
    key_map_row{"Backspace", K::backspace}, key_map_row{"BracketLeft", K::left_bracket},
    key_map_row{"BracketRight", K::right_bracket}, key_map_row{"Comma", K::comma},
    key_map_row{"Delete", K::del}, key_map_row{"Digit0", K::digit_0},
    key_map_row{"Digit1", K::digit_1}, key_map_row{"Digit2", K::digit_2},
    key_map_row{"Digit3", K::digit_3}, key_map_row{"Digit4", K::digit_4},
    key_map_row{"Digit5", K::digit_5}, key_map_row{"Digit6", K::digit_6},
    key_map_row{"Digit7", K::digit_7}, key_map_row{"Digit8", K::digit_8},
    key_map_row{"Digit9", K::digit_9}, key_map_row{"End", K::end},
    key_map_row{"Enter", K::enter}, key_map_row{"Equal", K::equals},
    key_map_row{"Escape", K::escape}, key_map_row{"F1", K::f1},
    key_map_row{"F10", K::f10}, key_map_row{"F11", K::f11},
    key_map_row{"F12", K::f12}, key_map_row{"F2", K::f2},
    key_map_row{"F3", K::f3}, key_map_row{"F4", K::f4},
    key_map_row{"F5", K::f5}, key_map_row{"F6", K::f6},
    key_map_row{"F7", K::f7}, key_map_row{"F8", K::f8},
    key_map_row{"F9", K::f9}, key_map_row{"Home", K::home},
    key_map_row{"Insert", K::insert}, key_map_row{"IntlBackslash", K::extra_backslash},
    key_map_row{"KeyA", K::a}, key_map_row{"KeyB", K::b},
    key_map_row{"KeyC", K::c}, key_map_row{"KeyD", K::d},
    key_map_row{"KeyE", K::e}, key_map_row{"KeyF", K::f},
    key_map_row{"KeyG", K::g}, key_map_row{"KeyH", K::h},
    key_map_row{"KeyI", K::i}, key_map_row{"KeyJ", K::j},
    key_map_row{"KeyK", K::k}, key_map_row{"KeyL", K::l},
    key_map_row{"KeyM", K::m}, key_map_row{"KeyN", K::n},
    key_map_row{"KeyO", K::o}, key_map_row{"KeyP", K::p},
    key_map_row{"KeyQ", K::q}, key_map_row{"KeyR", K::r},
    key_map_row{"KeyS", K::s}, key_map_row{"KeyT", K::t},
    key_map_row{"KeyU", K::u}, key_map_row{"KeyV", K::v},
    key_map_row{"KeyW", K::w}, key_map_row{"KeyX", K::x},
    key_map_row{"KeyY", K::y}, key_map_row{"KeyZ", K::z},
    key_map_row{"Minus", K::minus}, key_map_row{"Numpad0", K::keypad_0},
    key_map_row{"Numpad1", K::keypad_1}, key_map_row{"Numpad2", K::keypad_2},
    key_map_row{"Numpad3", K::keypad_3}, key_map_row{"Numpad4", K::keypad_4},
    key_map_row{"Numpad5", K::keypad_5}, key_map_row{"Numpad6", K::keypad_6},
    key_map_row{"Numpad7", K::keypad_7}, key_map_row{"Numpad8", K::keypad_8},
    key_map_row{"Numpad9", K::keypad_9}, key_map_row{"NumpadAdd", K::keypad_plus},
    key_map_row{"NumpadDecimal", K::keypad_period}, key_map_row{"NumpadDivide", K::keypad_divide},
    key_map_row{"NumpadEnter", K::keypad_enter}, key_map_row{"NumpadMultiply", K::keypad_multiply},
    key_map_row{"NumpadSubtract", K::keypad_minus}, key_map_row{"PageDown", K::page_down},
    key_map_row{"PageUp", K::page_up}, key_map_row{"Period", K::period},
    key_map_row{"Quote", K::apostrophe}, key_map_row{"Semicolon", K::semicolon},
    key_map_row{"Slash", K::slash}, key_map_row{"Space", K::space},
    key_map_row{"Tab", K::tab_key},
};

constexpr bool sorted_by_code() {
    for (std::size_t i = 1; i < key_map.size(); ++i)
        if (key_map[i - 1].code >= key_map[i].code)
            return false;
    return true;
}
static_assert(sorted_by_code(), "key_map must stay sorted by KeyboardEvent.code");

// Break, Pause and the close keys come before the PC keys: they queue
// nothing. The same keys as the window's.
key_action control_key(std::string_view code, bool ctrl, bool alt) {
    if (code == "Pause" || (ctrl && code == "NumLock"))
        return ctrl && code == "Pause" ? close_action : pause_action;  // Ctrl+Pause is Break
    if ((ctrl && code == "ScrollLock") || (alt && !ctrl && code == "F4"))
        return close_action;
    return {};
}

// The one character of `typed` in code page 437, if the screen has it.
std::optional<std::uint8_t> typed_character(std::string_view typed) {
    if (typed.empty())
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(typed.data());
    const auto* end = p + typed.size();
    char32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    for (; more > 0 && p < end && (*p & 0xC0) == 0x80; --more)
        c = (c << 6) | (*p++ & 0x3F);
    if (more != 0 || p != end)
        return std::nullopt;  // not one whole character
    return unicode_to_cp437(c);
}

key_action press_of_typed(std::uint8_t character, pc_key key) {
    // E0h with a scan code would read back as a grey key: keep it a character.
    return press_of(character, character == 0xE0 ? 0 : scan_code_of(key));
}

}  // namespace

std::optional<pc_key> pc_key_for(std::string_view code) {
    const auto found = std::lower_bound(key_map.begin(), key_map.end(), code,
                                        [](const key_map_row& row, std::string_view c) { return row.code < c; });
    if (found == key_map.end() || found->code != code)
        return std::nullopt;
    return found->key;
}

key_action key_down_action(std::string_view code, std::string_view typed, key_modifiers m) {
    // AltGr arrives as Ctrl+Alt on some systems: the layout's character decides.
    const bool right_alt = m.alt_graph;
    const bool left_alt = m.alt && !m.alt_graph;
    const bool ctrl = m.ctrl && !m.alt_graph;
    if (const key_action control = control_key(code, ctrl, left_alt || right_alt); control.what != key_action::nothing)
        return control;
    const std::optional<pc_key> pc = pc_key_for(code);
    if (!pc)
        return {};
    const pc_key_kind kind = kind_of(*pc);
    const bool types = kind == pc_key_kind::typed || (kind == pc_key_kind::keypad && m.num_lock && !m.shift);
    const std::optional<std::uint8_t> character = typed_character(typed);
    // Right Alt and Ctrl+Alt type characters on many layouts: only a key
    // that types nothing is then Alt+key.
    if (types && (right_alt || (ctrl && left_alt)))
        return character ? press_of_typed(*character, *pc) : press_of({*pc, pc_column::alt});
    if (types && !ctrl && !left_alt) {
        if (character)
            return press_of_typed(*character, *pc);
        // A dead key types nothing yet; a character the screen lacks, nothing.
        return {};
    }
    return press_of({*pc, column_for(m.shift, ctrl, left_alt || right_alt)});
}

}  // namespace screen_runtime::web

extern "C" {

// A keydown of the page; `modifier_bits`: 1 Shift, 2 Ctrl, 4 Alt, 8 AltGraph,
// 16 Num Lock. `accepting` is 0 while a box of the page is open: then only a
// close goes through. Returns 1 when the key meant something to the run, so
// that the page keeps the browser from acting on it.
EMSCRIPTEN_KEEPALIVE int quarnelo_web_key(const char* code, const char* typed, int modifier_bits, int accepting) {
    using namespace screen_runtime;
    const web::key_modifiers modifiers{(modifier_bits & 1) != 0, (modifier_bits & 2) != 0, (modifier_bits & 4) != 0,
                                       (modifier_bits & 8) != 0, (modifier_bits & 16) != 0};
    const key_action action = web::key_down_action(code, typed, modifiers);
    host* h = web::page_host();
    if (action.what == key_action::nothing || !h)
        return action.what != key_action::nothing || web::pc_key_for(code).has_value();
    if (accepting || action.what == key_action::close)
        apply_key(*h, action);
    return 1;
}

}
