// SPDX-License-Identifier: GPL-2.0-or-later
// SDL scancode (the key's position) to the PC's key-queue entries, as an
// enhanced PC keyboard's BIOS queues them with no modifier, Shift, Ctrl or
// Alt. A missing column means that combination adds nothing. For typed keys
// the normal column's character is only the US reading: the character that
// is queued comes from text input.
#include <algorithm>
#include <array>

#include "screen_runtime/sdl2/keys.hpp"

namespace screen_runtime::sdl2 {
namespace {

constexpr key_column k(int character, int scan_code) {
    return {true, static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan_code)};
}
constexpr key_column none{};
constexpr key_kind T = key_kind::typed;
constexpr key_kind P = key_kind::keypad;
constexpr key_kind F = key_kind::fixed;

// A letter: Ctrl gives its control code, Alt gives no character.
constexpr key_row letter(SDL_Scancode key, char lower, int scan) {
    return {key, T, k(lower, scan), k(lower - 32, scan), k(lower - 96, scan), k(0, scan)};
}
// A function key: each modifier has scan codes of its own.
constexpr key_row function_key(SDL_Scancode key, int normal, int shift, int ctrl, int alt) {
    return {key, F, k(0, normal), k(0, shift), k(0, ctrl), k(0, alt)};
}
// A grey cursor or editing key: E0h marks it apart from its keypad twin.
constexpr key_row grey(SDL_Scancode key, int scan, int ctrl, int alt) {
    return {key, F, k(0xE0, scan), k(0xE0, scan), k(0xE0, ctrl), k(0, alt)};
}
// A keypad digit key: a digit with Num Lock, otherwise its cursor function.
constexpr key_row keypad(SDL_Scancode key, int scan, int ctrl) {
    return {key, P, k(0, scan), k(0, scan), ctrl ? k(0, ctrl) : none, none};
}

// Sorted by SDL scancode for a binary search; checked at compile time.
constexpr std::array key_rows = {
    letter(SDL_SCANCODE_A, 'a', 0x1E), letter(SDL_SCANCODE_B, 'b', 0x30),
    letter(SDL_SCANCODE_C, 'c', 0x2E), letter(SDL_SCANCODE_D, 'd', 0x20),
    letter(SDL_SCANCODE_E, 'e', 0x12), letter(SDL_SCANCODE_F, 'f', 0x21),
    letter(SDL_SCANCODE_G, 'g', 0x22), letter(SDL_SCANCODE_H, 'h', 0x23),
    letter(SDL_SCANCODE_I, 'i', 0x17), letter(SDL_SCANCODE_J, 'j', 0x24),
    letter(SDL_SCANCODE_K, 'k', 0x25), letter(SDL_SCANCODE_L, 'l', 0x26),
    letter(SDL_SCANCODE_M, 'm', 0x32), letter(SDL_SCANCODE_N, 'n', 0x31),
    letter(SDL_SCANCODE_O, 'o', 0x18), letter(SDL_SCANCODE_P, 'p', 0x19),
    letter(SDL_SCANCODE_Q, 'q', 0x10), letter(SDL_SCANCODE_R, 'r', 0x13),
    letter(SDL_SCANCODE_S, 's', 0x1F), letter(SDL_SCANCODE_T, 't', 0x14),
    letter(SDL_SCANCODE_U, 'u', 0x16), letter(SDL_SCANCODE_V, 'v', 0x2F),
    letter(SDL_SCANCODE_W, 'w', 0x11), letter(SDL_SCANCODE_X, 'x', 0x2D),
    letter(SDL_SCANCODE_Y, 'y', 0x15), letter(SDL_SCANCODE_Z, 'z', 0x2C),
    key_row{SDL_SCANCODE_1, T, k('1', 0x02), k('!', 0x02), none, k(0, 0x78)},
    key_row{SDL_SCANCODE_2, T, k('2', 0x03), k('@', 0x03), k(0, 0x03), k(0, 0x79)},
    key_row{SDL_SCANCODE_3, T, k('3', 0x04), k('#', 0x04), none, k(0, 0x7A)},
    key_row{SDL_SCANCODE_4, T, k('4', 0x05), k('$', 0x05), none, k(0, 0x7B)},
    key_row{SDL_SCANCODE_5, T, k('5', 0x06), k('%', 0x06), none, k(0, 0x7C)},
    key_row{SDL_SCANCODE_6, T, k('6', 0x07), k('^', 0x07), k(0x1E, 0x07), k(0, 0x7D)},
    key_row{SDL_SCANCODE_7, T, k('7', 0x08), k('&', 0x08), none, k(0, 0x7E)},
    key_row{SDL_SCANCODE_8, T, k('8', 0x09), k('*', 0x09), none, k(0, 0x7F)},
    key_row{SDL_SCANCODE_9, T, k('9', 0x0A), k('(', 0x0A), none, k(0, 0x80)},
    key_row{SDL_SCANCODE_0, T, k('0', 0x0B), k(')', 0x0B), none, k(0, 0x81)},
    key_row{SDL_SCANCODE_RETURN, F, k(0x0D, 0x1C), k(0x0D, 0x1C), k(0x0A, 0x1C), k(0, 0x1C)},
    key_row{SDL_SCANCODE_ESCAPE, F, k(0x1B, 0x01), k(0x1B, 0x01), k(0x1B, 0x01), k(0, 0x01)},
    key_row{SDL_SCANCODE_BACKSPACE, F, k(0x08, 0x0E), k(0x08, 0x0E), k(0x7F, 0x0E), k(0, 0x0E)},
    key_row{SDL_SCANCODE_TAB, F, k(0x09, 0x0F), k(0, 0x0F), k(0, 0x94), k(0, 0xA5)},
    key_row{SDL_SCANCODE_SPACE, T, k(' ', 0x39), k(' ', 0x39), k(' ', 0x39), k(' ', 0x39)},
    key_row{SDL_SCANCODE_MINUS, T, k('-', 0x0C), k('_', 0x0C), k(0x1F, 0x0C), k(0, 0x82)},
    key_row{SDL_SCANCODE_EQUALS, T, k('=', 0x0D), k('+', 0x0D), none, k(0, 0x83)},
    key_row{SDL_SCANCODE_LEFTBRACKET, T, k('[', 0x1A), k('{', 0x1A), k(0x1B, 0x1A), k(0, 0x1A)},
    key_row{SDL_SCANCODE_RIGHTBRACKET, T, k(']', 0x1B), k('}', 0x1B), k(0x1D, 0x1B), k(0, 0x1B)},
    key_row{SDL_SCANCODE_BACKSLASH, T, k('\\', 0x2B), k('|', 0x2B), k(0x1C, 0x2B), k(0, 0x2B)},
    key_row{SDL_SCANCODE_SEMICOLON, T, k(';', 0x27), k(':', 0x27), none, k(0, 0x27)},
    key_row{SDL_SCANCODE_APOSTROPHE, T, k('\'', 0x28), k('"', 0x28), none, k(0, 0x28)},
    key_row{SDL_SCANCODE_GRAVE, T, k('`', 0x29), k('~', 0x29), none, k(0, 0x29)},
    key_row{SDL_SCANCODE_COMMA, T, k(',', 0x33), k('<', 0x33), none, k(0, 0x33)},
    key_row{SDL_SCANCODE_PERIOD, T, k('.', 0x34), k('>', 0x34), none, k(0, 0x34)},
    key_row{SDL_SCANCODE_SLASH, T, k('/', 0x35), k('?', 0x35), none, k(0, 0x35)},
    function_key(SDL_SCANCODE_F1, 0x3B, 0x54, 0x5E, 0x68),
    function_key(SDL_SCANCODE_F2, 0x3C, 0x55, 0x5F, 0x69),
    function_key(SDL_SCANCODE_F3, 0x3D, 0x56, 0x60, 0x6A),
    function_key(SDL_SCANCODE_F4, 0x3E, 0x57, 0x61, 0x6B),
    function_key(SDL_SCANCODE_F5, 0x3F, 0x58, 0x62, 0x6C),
    function_key(SDL_SCANCODE_F6, 0x40, 0x59, 0x63, 0x6D),
    function_key(SDL_SCANCODE_F7, 0x41, 0x5A, 0x64, 0x6E),
    function_key(SDL_SCANCODE_F8, 0x42, 0x5B, 0x65, 0x6F),
    function_key(SDL_SCANCODE_F9, 0x43, 0x5C, 0x66, 0x70),
    function_key(SDL_SCANCODE_F10, 0x44, 0x5D, 0x67, 0x71),
    function_key(SDL_SCANCODE_F11, 0x85, 0x87, 0x89, 0x8B),
    function_key(SDL_SCANCODE_F12, 0x86, 0x88, 0x8A, 0x8C),
    grey(SDL_SCANCODE_INSERT, 0x52, 0x92, 0xA2),
    grey(SDL_SCANCODE_HOME, 0x47, 0x77, 0x97),
    grey(SDL_SCANCODE_PAGEUP, 0x49, 0x84, 0x99),
    grey(SDL_SCANCODE_DELETE, 0x53, 0x93, 0xA3),
    grey(SDL_SCANCODE_END, 0x4F, 0x75, 0x9F),
    grey(SDL_SCANCODE_PAGEDOWN, 0x51, 0x76, 0xA1),
    grey(SDL_SCANCODE_RIGHT, 0x4D, 0x74, 0x9D),
    grey(SDL_SCANCODE_LEFT, 0x4B, 0x73, 0x9B),
    grey(SDL_SCANCODE_DOWN, 0x50, 0x91, 0xA0),
    grey(SDL_SCANCODE_UP, 0x48, 0x8D, 0x98),
    key_row{SDL_SCANCODE_KP_DIVIDE, T, k('/', 0xE0), k('/', 0xE0), k(0, 0x95), k(0, 0xA4)},
    key_row{SDL_SCANCODE_KP_MULTIPLY, T, k('*', 0x37), k('*', 0x37), k(0, 0x96), none},
    key_row{SDL_SCANCODE_KP_MINUS, T, k('-', 0x4A), k('-', 0x4A), k(0, 0x8E), k(0, 0x4A)},
    key_row{SDL_SCANCODE_KP_PLUS, T, k('+', 0x4E), k('+', 0x4E), k(0, 0x90), k(0, 0x4E)},
    key_row{SDL_SCANCODE_KP_ENTER, F, k(0x0D, 0xE0), k(0x0D, 0xE0), k(0x0A, 0xE0), k(0, 0xA6)},
    keypad(SDL_SCANCODE_KP_1, 0x4F, 0x75), keypad(SDL_SCANCODE_KP_2, 0x50, 0x91),
    keypad(SDL_SCANCODE_KP_3, 0x51, 0x76), keypad(SDL_SCANCODE_KP_4, 0x4B, 0x73),
    keypad(SDL_SCANCODE_KP_5, 0x4C, 0x8F), keypad(SDL_SCANCODE_KP_6, 0x4D, 0x74),
    keypad(SDL_SCANCODE_KP_7, 0x47, 0x77), keypad(SDL_SCANCODE_KP_8, 0x48, 0x8D),
    keypad(SDL_SCANCODE_KP_9, 0x49, 0x84), keypad(SDL_SCANCODE_KP_0, 0x52, 0x92),
    keypad(SDL_SCANCODE_KP_PERIOD, 0x53, 0x93),
    // The 102nd key of European keyboards, between left Shift and Z.
    key_row{SDL_SCANCODE_NONUSBACKSLASH, T, k('\\', 0x56), k('|', 0x56), none, none},
};

constexpr bool sorted_by_key() {
    for (std::size_t i = 1; i < key_rows.size(); ++i)
        if (key_rows[i - 1].key >= key_rows[i].key)
            return false;
    return true;
}
static_assert(sorted_by_key(), "key_rows must stay sorted by SDL scancode");

}  // namespace

const key_row* find_key_row(SDL_Scancode key) {
    const auto found = std::lower_bound(key_rows.begin(), key_rows.end(), key,
                                        [](const key_row& row, SDL_Scancode k) { return row.key < k; });
    return found != key_rows.end() && found->key == key ? &*found : nullptr;
}

}  // namespace screen_runtime::sdl2
