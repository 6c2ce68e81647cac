// SPDX-License-Identifier: GPL-2.0-or-later
// SDL scancode (the key's position) to the PC key at that position. What
// each PC key queues is the core's PC keyboard; only the map is here.
#include <algorithm>
#include <array>

#include "screen_runtime/sdl2/keys.hpp"

namespace screen_runtime::sdl2 {
namespace {

// Turns a physical key position into the PC key that the key translation works with. The lookup is
// a binary search over a constant table, so it keeps no state and can be called at any time.
// key_down_meaning asks it only after control_key has taken Pause, Break and the close keys, which
// is why Pause needs no row here. A position without a row yields no key, and key_reader then
// drops the text that follows that key-down as well, so adding or removing a row also decides
// whether a key can type.
struct key_map_row {
    // What the search compares; it has to be unique among the rows.
    SDL_Scancode native;
    // Not checked for repeats: two positions may lead to the same PC key.
    pc_key key;
};

using K = pc_key;

// Sorted by SDL scancode for a binary search; checked at compile time.
constexpr std::array key_map = {
    key_map_row{SDL_SCANCODE_A, K::a}, key_map_row{SDL_SCANCODE_B, K::b},
    key_map_row{SDL_SCANCODE_C, K::c}, key_map_row{SDL_SCANCODE_D, K::d},
    key_map_row{SDL_SCANCODE_E, K::e}, key_map_row{SDL_SCANCODE_F, K::f},
    key_map_row{SDL_SCANCODE_G, K::g}, key_map_row{SDL_SCANCODE_H, K::h},
    key_map_row{SDL_SCANCODE_I, K::i}, key_map_row{SDL_SCANCODE_J, K::j},
    key_map_row{SDL_SCANCODE_K, K::k}, key_map_row{SDL_SCANCODE_L, K::l},
    key_map_row{SDL_SCANCODE_M, K::m}, key_map_row{SDL_SCANCODE_N, K::n},
    key_map_row{SDL_SCANCODE_O, K::o}, key_map_row{SDL_SCANCODE_P, K::p},
    key_map_row{SDL_SCANCODE_Q, K::q}, key_map_row{SDL_SCANCODE_R, K::r},
    key_map_row{SDL_SCANCODE_S, K::s}, key_map_row{SDL_SCANCODE_T, K::t},
    key_map_row{SDL_SCANCODE_U, K::u}, key_map_row{SDL_SCANCODE_V, K::v},
    key_map_row{SDL_SCANCODE_W, K::w}, key_map_row{SDL_SCANCODE_X, K::x},
    key_map_row{SDL_SCANCODE_Y, K::y}, key_map_row{SDL_SCANCODE_Z, K::z},
    key_map_row{SDL_SCANCODE_1, K::digit_1}, key_map_row{SDL_SCANCODE_2, K::digit_2},
    key_map_row{SDL_SCANCODE_3, K::digit_3}, key_map_row{SDL_SCANCODE_4, K::digit_4},
    key_map_row{SDL_SCANCODE_5, K::digit_5}, key_map_row{SDL_SCANCODE_6, K::digit_6},
    key_map_row{SDL_SCANCODE_7, K::digit_7}, key_map_row{SDL_SCANCODE_8, K::digit_8},
    key_map_row{SDL_SCANCODE_9, K::digit_9}, key_map_row{SDL_SCANCODE_0, K::digit_0},
    key_map_row{SDL_SCANCODE_RETURN, K::enter}, key_map_row{SDL_SCANCODE_ESCAPE, K::escape},
    key_map_row{SDL_SCANCODE_BACKSPACE, K::backspace}, key_map_row{SDL_SCANCODE_TAB, K::tab_key},
    key_map_row{SDL_SCANCODE_SPACE, K::space}, key_map_row{SDL_SCANCODE_MINUS, K::minus},
    key_map_row{SDL_SCANCODE_EQUALS, K::equals},
    key_map_row{SDL_SCANCODE_LEFTBRACKET, K::left_bracket},
    key_map_row{SDL_SCANCODE_RIGHTBRACKET, K::right_bracket},
    key_map_row{SDL_SCANCODE_BACKSLASH, K::backslash},
    key_map_row{SDL_SCANCODE_SEMICOLON, K::semicolon},
    key_map_row{SDL_SCANCODE_APOSTROPHE, K::apostrophe}, key_map_row{SDL_SCANCODE_GRAVE, K::grave},
    key_map_row{SDL_SCANCODE_COMMA, K::comma}, key_map_row{SDL_SCANCODE_PERIOD, K::period},
    key_map_row{SDL_SCANCODE_SLASH, K::slash},
    key_map_row{SDL_SCANCODE_F1, K::f1}, key_map_row{SDL_SCANCODE_F2, K::f2},
    key_map_row{SDL_SCANCODE_F3, K::f3}, key_map_row{SDL_SCANCODE_F4, K::f4},
    key_map_row{SDL_SCANCODE_F5, K::f5}, key_map_row{SDL_SCANCODE_F6, K::f6},
    key_map_row{SDL_SCANCODE_F7, K::f7}, key_map_row{SDL_SCANCODE_F8, K::f8},
    key_map_row{SDL_SCANCODE_F9, K::f9}, key_map_row{SDL_SCANCODE_F10, K::f10},
    key_map_row{SDL_SCANCODE_F11, K::f11}, key_map_row{SDL_SCANCODE_F12, K::f12},
    key_map_row{SDL_SCANCODE_INSERT, K::insert}, key_map_row{SDL_SCANCODE_HOME, K::home},
    key_map_row{SDL_SCANCODE_PAGEUP, K::page_up}, key_map_row{SDL_SCANCODE_DELETE, K::del},
    key_map_row{SDL_SCANCODE_END, K::end}, key_map_row{SDL_SCANCODE_PAGEDOWN, K::page_down},
    key_map_row{SDL_SCANCODE_RIGHT, K::right}, key_map_row{SDL_SCANCODE_LEFT, K::left},
    key_map_row{SDL_SCANCODE_DOWN, K::down}, key_map_row{SDL_SCANCODE_UP, K::up},
    key_map_row{SDL_SCANCODE_KP_DIVIDE, K::keypad_divide},
    key_map_row{SDL_SCANCODE_KP_MULTIPLY, K::keypad_multiply},
    key_map_row{SDL_SCANCODE_KP_MINUS, K::keypad_minus},
    key_map_row{SDL_SCANCODE_KP_PLUS, K::keypad_plus},
    key_map_row{SDL_SCANCODE_KP_ENTER, K::keypad_enter},
    key_map_row{SDL_SCANCODE_KP_1, K::keypad_1}, key_map_row{SDL_SCANCODE_KP_2, K::keypad_2},
    key_map_row{SDL_SCANCODE_KP_3, K::keypad_3}, key_map_row{SDL_SCANCODE_KP_4, K::keypad_4},
    key_map_row{SDL_SCANCODE_KP_5, K::keypad_5}, key_map_row{SDL_SCANCODE_KP_6, K::keypad_6},
    key_map_row{SDL_SCANCODE_KP_7, K::keypad_7}, key_map_row{SDL_SCANCODE_KP_8, K::keypad_8},
    key_map_row{SDL_SCANCODE_KP_9, K::keypad_9}, key_map_row{SDL_SCANCODE_KP_0, K::keypad_0},
    key_map_row{SDL_SCANCODE_KP_PERIOD, K::keypad_period},
    key_map_row{SDL_SCANCODE_NONUSBACKSLASH, K::extra_backslash},
};

// Compares each row with the one before it, which is enough to prove the whole table ordered.
// Equal neighbours fail too, so a scancode entered twice is caught as well as a misplaced one. SDL
// numbers the 0 key after 9 (39 after 38), so a row for 0 put ahead of 1 (30) would be refused.
constexpr bool sorted_by_scancode() {
    // Starts at 1 because each step looks back at row i - 1.
    for (std::size_t i = 1; i < key_map.size(); ++i)
        if (key_map[i - 1].native >= key_map[i].native)
            return false;
    return true;
}
// An unsorted table would still compile without this, and the search would then miss some keys at
// run time with no error.
static_assert(sorted_by_scancode(), "key_map must stay sorted by SDL scancode");

}  // namespace

// Finds the first row whose scancode is not below the wanted one, then checks that it is an exact
// match. Caps Lock (57) has no row: the search stops at F1 (58), the two differ, and the result is
// empty.
std::optional<pc_key> pc_key_for(SDL_Scancode key) {
    // The comparison takes a row on the left and a bare scancode on the right, the order
    // lower_bound passes them in.
    const auto found = std::lower_bound(key_map.begin(), key_map.end(), key,
                                        [](const key_map_row& row, SDL_Scancode k) { return row.native < k; });
    // The end test must come first: a scancode above the last row's, such as left Ctrl (224),
    // leaves no row to read.
    if (found == key_map.end() || found->native != key)
        return std::nullopt;
    return found->key;
}

}  // namespace screen_runtime::sdl2
