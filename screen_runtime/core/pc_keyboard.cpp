// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/pc_keyboard.hpp"

#include <array>

#include "screen_runtime/core/host.hpp"

namespace screen_runtime {
namespace {

// One column of a row: an entry, or no press at all.
struct column_entry {
    bool present = false;
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
};

struct key_row {
    pc_key key;
    pc_key_kind kind;
    std::array<column_entry, 4> columns;  // normal, Shift, Ctrl, Alt
};

constexpr column_entry k(int character, int scan_code) {
    return {true, static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan_code)};
}
constexpr column_entry none{};
constexpr pc_key_kind T = pc_key_kind::typed;
constexpr pc_key_kind P = pc_key_kind::keypad;
constexpr pc_key_kind F = pc_key_kind::fixed;

constexpr key_row row(pc_key key, pc_key_kind kind, column_entry normal, column_entry shift,
                      column_entry ctrl, column_entry alt) {
    return {key, kind, {normal, shift, ctrl, alt}};
}
// A letter: Ctrl gives its control code, Alt gives no character.
constexpr key_row letter(pc_key key, char lower, int scan) {
    return row(key, T, k(lower, scan), k(lower - 32, scan), k(lower - 96, scan), k(0, scan));
}
// A key of the digit row: Alt has scan codes of its own.
constexpr key_row digit(pc_key key, char digit, char shifted, int scan, column_entry ctrl, int alt) {
    return row(key, T, k(digit, scan), k(shifted, scan), ctrl, k(0, alt));
}
// A symbol key beside the letters: Alt queues its scan code alone.
constexpr key_row symbol(pc_key key, char plain, char shifted, int scan, column_entry ctrl) {
    return row(key, T, k(plain, scan), k(shifted, scan), ctrl, k(0, scan));
}
// A function key: each modifier has scan codes of its own.
constexpr key_row function_key(pc_key key, int normal, int shift, int ctrl, int alt) {
    return row(key, F, k(0, normal), k(0, shift), k(0, ctrl), k(0, alt));
}
// A keypad digit key: a cursor or editing key alone, its digit with Shift
// (or with Num Lock, see column_for); Alt with it enters a character code
// instead.
constexpr key_row keypad(pc_key key, char digit, int scan, int ctrl) {
    return row(key, P, k(0, scan), k(digit, scan), k(0, ctrl), none);
}
// A grey cursor or editing key: E0h marks it apart from its keypad twin.
constexpr key_row grey(pc_key key, int scan, int ctrl, int alt) {
    return row(key, F, k(0xE0, scan), k(0xE0, scan), k(0xE0, ctrl), k(0, alt));
}

using K = pc_key;

// The keys as an enhanced PC keyboard's BIOS queues them, in pc_key order
// (checked below). For typed keys the characters are the US reading.
constexpr std::array<key_row, pc_key_count> rows = {
    row(K::escape, F, k(0x1B, 0x01), k(0x1B, 0x01), k(0x1B, 0x01), k(0, 0x01)),
    digit(K::digit_1, '1', '!', 0x02, none, 0x78),
    digit(K::digit_2, '2', '@', 0x03, k(0, 0x03), 0x79),
    digit(K::digit_3, '3', '#', 0x04, none, 0x7A),
    digit(K::digit_4, '4', '$', 0x05, none, 0x7B),
    digit(K::digit_5, '5', '%', 0x06, none, 0x7C),
    digit(K::digit_6, '6', '^', 0x07, k(0x1E, 0x07), 0x7D),
    digit(K::digit_7, '7', '&', 0x08, none, 0x7E),
    digit(K::digit_8, '8', '*', 0x09, none, 0x7F),
    digit(K::digit_9, '9', '(', 0x0A, none, 0x80),
    digit(K::digit_0, '0', ')', 0x0B, none, 0x81),
    digit(K::minus, '-', '_', 0x0C, k(0x1F, 0x0C), 0x82),
    digit(K::equals, '=', '+', 0x0D, none, 0x83),
    row(K::backspace, F, k(0x08, 0x0E), k(0x08, 0x0E), k(0x7F, 0x0E), k(0, 0x0E)),
    row(K::tab_key, F, k(0x09, 0x0F), k(0, 0x0F), k(0, 0x94), k(0, 0xA5)),
    letter(K::q, 'q', 0x10), letter(K::w, 'w', 0x11), letter(K::e, 'e', 0x12),
    letter(K::r, 'r', 0x13), letter(K::t, 't', 0x14), letter(K::y, 'y', 0x15),
    letter(K::u, 'u', 0x16), letter(K::i, 'i', 0x17), letter(K::o, 'o', 0x18),
    letter(K::p, 'p', 0x19),
    symbol(K::left_bracket, '[', '{', 0x1A, k(0x1B, 0x1A)),
    symbol(K::right_bracket, ']', '}', 0x1B, k(0x1D, 0x1B)),
    row(K::enter, F, k(0x0D, 0x1C), k(0x0D, 0x1C), k(0x0A, 0x1C), k(0, 0x1C)),
    letter(K::a, 'a', 0x1E), letter(K::s, 's', 0x1F), letter(K::d, 'd', 0x20),
    letter(K::f, 'f', 0x21), letter(K::g, 'g', 0x22), letter(K::h, 'h', 0x23),
    letter(K::j, 'j', 0x24), letter(K::k, 'k', 0x25), letter(K::l, 'l', 0x26),
    symbol(K::semicolon, ';', ':', 0x27, none),
    symbol(K::apostrophe, '\'', '"', 0x28, none),
    symbol(K::grave, '`', '~', 0x29, none),
    symbol(K::backslash, '\\', '|', 0x2B, k(0x1C, 0x2B)),
    letter(K::z, 'z', 0x2C), letter(K::x, 'x', 0x2D), letter(K::c, 'c', 0x2E),
    letter(K::v, 'v', 0x2F), letter(K::b, 'b', 0x30), letter(K::n, 'n', 0x31),
    letter(K::m, 'm', 0x32),
    symbol(K::comma, ',', '<', 0x33, none),
    symbol(K::period, '.', '>', 0x34, none),
    symbol(K::slash, '/', '?', 0x35, none),
    row(K::keypad_multiply, T, k('*', 0x37), k('*', 0x37), k(0, 0x96), k(0, 0x37)),
    row(K::space, T, k(' ', 0x39), k(' ', 0x39), k(' ', 0x39), k(' ', 0x39)),
    function_key(K::f1, 0x3B, 0x54, 0x5E, 0x68),
    function_key(K::f2, 0x3C, 0x55, 0x5F, 0x69),
    function_key(K::f3, 0x3D, 0x56, 0x60, 0x6A),
    function_key(K::f4, 0x3E, 0x57, 0x61, 0x6B),
    function_key(K::f5, 0x3F, 0x58, 0x62, 0x6C),
    function_key(K::f6, 0x40, 0x59, 0x63, 0x6D),
    function_key(K::f7, 0x41, 0x5A, 0x64, 0x6E),
    function_key(K::f8, 0x42, 0x5B, 0x65, 0x6F),
    function_key(K::f9, 0x43, 0x5C, 0x66, 0x70),
    function_key(K::f10, 0x44, 0x5D, 0x67, 0x71),
    keypad(K::keypad_7, '7', 0x47, 0x77),
    keypad(K::keypad_8, '8', 0x48, 0x8D),
    keypad(K::keypad_9, '9', 0x49, 0x84),
    row(K::keypad_minus, T, k('-', 0x4A), k('-', 0x4A), k(0, 0x8E), k(0, 0x4A)),
    keypad(K::keypad_4, '4', 0x4B, 0x73),
    keypad(K::keypad_5, '5', 0x4C, 0x8F),
    keypad(K::keypad_6, '6', 0x4D, 0x74),
    row(K::keypad_plus, T, k('+', 0x4E), k('+', 0x4E), k(0, 0x90), k(0, 0x4E)),
    keypad(K::keypad_1, '1', 0x4F, 0x75),
    keypad(K::keypad_2, '2', 0x50, 0x91),
    keypad(K::keypad_3, '3', 0x51, 0x76),
    keypad(K::keypad_0, '0', 0x52, 0x92),
    keypad(K::keypad_period, '.', 0x53, 0x93),
    row(K::extra_backslash, T, k('\\', 0x56), k('|', 0x56), none, none),
    function_key(K::f11, 0x85, 0x87, 0x89, 0x8B),
    function_key(K::f12, 0x86, 0x88, 0x8A, 0x8C),
    row(K::keypad_enter, F, k(0x0D, 0xE0), k(0x0D, 0xE0), k(0x0A, 0xE0), k(0, 0xA6)),
    row(K::keypad_divide, T, k('/', 0xE0), k('/', 0xE0), k(0, 0x95), k(0, 0xA4)),
    grey(K::home, 0x47, 0x77, 0x97),
    grey(K::up, 0x48, 0x8D, 0x98),
    grey(K::page_up, 0x49, 0x84, 0x99),
    grey(K::left, 0x4B, 0x73, 0x9B),
    grey(K::right, 0x4D, 0x74, 0x9D),
    grey(K::end, 0x4F, 0x75, 0x9F),
    grey(K::down, 0x50, 0x91, 0xA0),
    grey(K::page_down, 0x51, 0x76, 0xA1),
    grey(K::insert, 0x52, 0x92, 0xA2),
    grey(K::del, 0x53, 0x93, 0xA3),
};

constexpr bool in_key_order() {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key != static_cast<pc_key>(i))
            return false;
    return true;
}
static_assert(in_key_order(), "rows must list every pc_key once, in pc_key order");

constexpr const key_row& row_of(pc_key key) { return rows[static_cast<std::size_t>(key)]; }

// The keypad and the 102nd key repeat characters of the main block, whose
// keys are the ones that type them.
constexpr bool main_block(const key_row& r) {
    return r.kind != pc_key_kind::keypad && r.key != K::extra_backslash &&
           r.key != K::keypad_multiply && r.key != K::keypad_minus && r.key != K::keypad_plus &&
           r.key != K::keypad_enter && r.key != K::keypad_divide;
}

// Character to stroke, from the entries themselves so the two cannot part:
// the first stroke that gives the character wins, trying unmodified keys,
// then Shift, then Ctrl with a letter or symbol, then Ctrl with the others
// (Ctrl+Backspace for 7Fh). So 0Dh is Enter and 1Bh Escape, but 0Ah, which
// no key types alone, is Ctrl+J, as the control codes are built from their
// letters. A zero character is no character, except Ctrl+2's NUL.
struct character_row {
    bool present = false;
    pc_stroke stroke{};
};
constexpr std::array<character_row, 128> character_strokes = [] {
    std::array<character_row, 128> t{};
    const auto take = [&t](pc_column column, bool typed_keys) {
        for (const key_row& r : rows) {
            const column_entry& e = r.columns[static_cast<std::size_t>(column)];
            if (!main_block(r) || !e.present || (r.kind == pc_key_kind::typed) != typed_keys)
                continue;
            const bool nul = column == pc_column::ctrl && typed_keys;
            if (e.character < t.size() && !t[e.character].present && (e.character != 0 || nul))
                t[e.character] = {true, {r.key, column}};
        }
    };
    for (const pc_column column : {pc_column::normal, pc_column::shift}) {
        take(column, false);
        take(column, true);
    }
    take(pc_column::ctrl, true);
    take(pc_column::ctrl, false);
    return t;
}();

}  // namespace

pc_key letter_key(char letter) {
    static constexpr K letters[26] = {K::a, K::b, K::c, K::d, K::e, K::f, K::g, K::h, K::i,
                                      K::j, K::k, K::l, K::m, K::n, K::o, K::p, K::q, K::r,
                                      K::s, K::t, K::u, K::v, K::w, K::x, K::y, K::z};
    return letters[(letter | 0x20) - 'a'];
}

pc_key_kind kind_of(pc_key key) { return row_of(key).kind; }

pc_column column_for(pc_key key, bool shift, bool ctrl, bool alt, bool num_lock) {
    const bool digit_shift = kind_of(key) == pc_key_kind::keypad ? shift != num_lock : shift;
    return column_for(digit_shift, ctrl, alt);
}

std::optional<pc_entry> entry_of(pc_key key, pc_column column) {
    const column_entry& e = row_of(key).columns[static_cast<std::size_t>(column)];
    if (!e.present)
        return std::nullopt;
    return pc_entry{e.character, e.scan_code};
}

std::uint8_t scan_code_of(pc_key key) { return row_of(key).columns[0].scan_code; }

std::optional<pc_stroke> stroke_for_character(std::uint8_t character) {
    if (character >= character_strokes.size() || !character_strokes[character].present)
        return std::nullopt;
    return character_strokes[character].stroke;
}

std::uint8_t scan_code_for_character(std::uint8_t character) {
    const std::optional<pc_stroke> stroke = stroke_for_character(character);
    return stroke ? entry_of(stroke->key, stroke->column)->scan_code : 0;
}

key_action press_of(pc_stroke stroke) {
    const std::optional<pc_entry> entry = entry_of(stroke.key, stroke.column);
    return entry ? press_of(entry->character, entry->scan_code) : key_action{};
}

void apply_key(host& h, const key_action& action) {
    switch (action.what) {
    case key_action::press: h.press_key(action.character, action.scan_code); break;
    case key_action::pause: h.press_pause(); break;
    case key_action::close: h.request_close(); break;
    case key_action::nothing: break;
    }
}

}  // namespace screen_runtime
