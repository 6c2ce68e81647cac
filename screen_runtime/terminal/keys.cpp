// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/terminal/keys.hpp"

#include <curses.h>
#include <term.h>

#include "screen_runtime/core/cp437.hpp"

namespace screen_runtime::terminal {
namespace {

constexpr std::uint32_t escape = 27;
constexpr std::uint32_t ctrl_c = 3;
constexpr std::uint32_t del = 127;

using K = pc_key;
using C = pc_column;

constexpr pc_stroke plain(K key) { return {key, C::normal}; }
constexpr pc_stroke shifted(K key) { return {key, C::shift}; }
constexpr pc_stroke with_ctrl(K key) { return {key, C::ctrl}; }
constexpr pc_stroke with_alt(K key) { return {key, C::alt}; }

constexpr K function_keys[12] = {K::f1, K::f2, K::f3, K::f4,  K::f5,  K::f6,
                                 K::f7, K::f8, K::f9, K::f10, K::f11, K::f12};

std::vector<key_code_row> build_key_code_table() {
    std::vector<key_code_row> rows = {
        // The cursor block, and the codes some terminals give it with Shift.
        {KEY_HOME, plain(K::home), with_alt(K::home)},
        {KEY_SHOME, shifted(K::home), with_alt(K::home)},
        {KEY_FIND, plain(K::home), with_alt(K::home)},
        {KEY_UP, plain(K::up), with_alt(K::up)},
        {KEY_SR, shifted(K::up), with_alt(K::up)},
        {KEY_PPAGE, plain(K::page_up), with_alt(K::page_up)},
        {KEY_SPREVIOUS, shifted(K::page_up), with_alt(K::page_up)},
        {KEY_LEFT, plain(K::left), with_alt(K::left)},
        {KEY_SLEFT, shifted(K::left), with_alt(K::left)},
        {KEY_RIGHT, plain(K::right), with_alt(K::right)},
        {KEY_SRIGHT, shifted(K::right), with_alt(K::right)},
        {KEY_END, plain(K::end), with_alt(K::end)},
        {KEY_SEND, shifted(K::end), with_alt(K::end)},
        {KEY_SELECT, plain(K::end), with_alt(K::end)},
        {KEY_DOWN, plain(K::down), with_alt(K::down)},
        {KEY_SF, shifted(K::down), with_alt(K::down)},
        {KEY_NPAGE, plain(K::page_down), with_alt(K::page_down)},
        {KEY_SNEXT, shifted(K::page_down), with_alt(K::page_down)},
        {KEY_IC, plain(K::insert), with_alt(K::insert)},
        {KEY_SIC, shifted(K::insert), with_alt(K::insert)},
        {KEY_DC, plain(K::del), with_alt(K::del)},
        {KEY_SDC, shifted(K::del), with_alt(K::del)},
        // The numeric keypad with Num Lock off. A terminal cannot enter
        // character codes with Alt and the keypad, so Alt takes the grey key's.
        {KEY_A1, plain(K::keypad_7), with_alt(K::home)},
        {KEY_A3, plain(K::keypad_9), with_alt(K::page_up)},
        {KEY_B2, plain(K::keypad_5), std::nullopt},
        {KEY_C1, plain(K::keypad_1), with_alt(K::end)},
        {KEY_C3, plain(K::keypad_3), with_alt(K::page_down)},
        {KEY_ENTER, plain(K::keypad_enter), with_alt(K::keypad_enter)},
        // Keys some terminals send as codes rather than characters.
        {KEY_BACKSPACE, plain(K::backspace), with_alt(K::backspace)},
        {KEY_BTAB, shifted(K::tab_key), std::nullopt},
    };
    // xterm-style terminals number Shift+F1 as F13, Ctrl+F1 as F25 and Alt+F1 as F49.
    for (int n = 0; n < 12; ++n) {
        const K key = function_keys[n];
        rows.push_back({KEY_F(1 + n), plain(key), with_alt(key)});
        rows.push_back({KEY_F(13 + n), shifted(key), with_alt(key)});
        rows.push_back({KEY_F(25 + n), with_ctrl(key), with_alt(key)});
        rows.push_back({KEY_F(49 + n), with_alt(key), with_alt(key)});
    }
    return rows;
}

constexpr named_key_row named_keys[] = {
    {"kHOM5", with_ctrl(K::home)}, {"kUP5", with_ctrl(K::up)},     {"kPRV5", with_ctrl(K::page_up)},
    {"kLFT5", with_ctrl(K::left)}, {"kRIT5", with_ctrl(K::right)}, {"kEND5", with_ctrl(K::end)},
    {"kDN5", with_ctrl(K::down)},  {"kNXT5", with_ctrl(K::page_down)}, {"kIC5", with_ctrl(K::insert)},
    {"kDC5", with_ctrl(K::del)},   {"kHOM3", with_alt(K::home)},   {"kUP3", with_alt(K::up)},
    {"kPRV3", with_alt(K::page_up)}, {"kLFT3", with_alt(K::left)}, {"kRIT3", with_alt(K::right)},
    {"kEND3", with_alt(K::end)},   {"kDN3", with_alt(K::down)},    {"kNXT3", with_alt(K::page_down)},
    {"kIC3", with_alt(K::insert)}, {"kDC3", with_alt(K::del)},
};

// Nothing where the terminal code means no PC key.
key_action press_if(const std::optional<pc_stroke>& stroke) {
    return stroke ? press_of(*stroke) : key_action{};
}

// The stroke of a character below 128 as a terminal sends it: DEL is what
// most terminals send for Backspace, ^H what the others send.
pc_stroke stroke_of_ascii(std::uint32_t c) {
    return c == del ? plain(K::backspace) : *stroke_for_character(static_cast<std::uint8_t>(c));
}

// Escape followed by CSI or SS3 and more: a sequence the library did not
// know. Returns the index past it, so it types nothing.
std::size_t skip_unknown_sequence(std::span<const terminal_input> batch, std::size_t i) {
    const bool csi = batch[i].value == '[';
    ++i;
    if (!csi)
        return i + 1;  // SS3 takes one final byte
    while (i < batch.size() && !batch[i].is_key_code && batch[i].value >= 0x20 &&
           batch[i].value < 0x40)
        ++i;
    return i + 1;  // the final byte
}

struct sequence_row {
    const char* sequence;
    int code;
};
constexpr sequence_row plain_mode_sequences[] = {
    {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
    {"\033[H", KEY_HOME}, {"\033[F", KEY_END},  {"\033OA", KEY_UP},    {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT}, {"\033OH", KEY_HOME},  {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END},
};

}  // namespace

void bind_terminal_keys(key_translator& translator) {
    for (const named_key_row& row : named_key_table()) {
        const char* sequence = tigetstr(const_cast<char*>(row.name));
        if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1))
            continue;
        if (const int code = key_defined(sequence); code > 0)
            translator.bind(code, press_of(row.stroke));
    }
    for (const sequence_row& row : plain_mode_sequences)
        if (key_defined(row.sequence) == 0)
            define_key(row.sequence, row.code);
}

std::span<const key_code_row> key_code_table() {
    static const std::vector<key_code_row> rows = build_key_code_table();
    return rows;
}

std::span<const named_key_row> named_key_table() { return named_keys; }

key_action translate_character(std::uint32_t c) {
    if (c == ctrl_c)
        return close_action;  // raw mode: Ctrl+C is the terminal's Ctrl+Break
    if (c < 128)
        return press_of(stroke_of_ascii(c));
    if (const std::optional<std::uint8_t> code = unicode_to_cp437(static_cast<char32_t>(c)))
        return press_of(*code, 0);  // no key of a US keyboard types it
    return {};
}

key_action translate_alt_character(std::uint32_t c) {
    if (c == ctrl_c || c >= 128)
        return translate_character(c);  // Ctrl+Break, and foreign characters, keep their meaning
    const pc_stroke stroke = stroke_of_ascii(c);
    if (stroke.column == C::ctrl)
        return press_of(stroke);  // Ctrl+Alt+key keeps Ctrl's entry
    return press_of(with_alt(stroke.key));
}

void key_translator::bind(int code, key_action action) { bound_.emplace_back(code, action); }

key_action key_translator::translate(terminal_input input, bool alt) const {
    if (!input.is_key_code)
        return alt ? translate_alt_character(input.value) : translate_character(input.value);
    const int code = static_cast<int>(input.value);
    for (const key_code_row& row : key_code_table())
        if (row.code == code)
            return press_if(alt ? row.alt : row.plain);
    for (const auto& [bound_code, action] : bound_)
        if (bound_code == code)
            return action;
    return {};
}

decoded_input decode_batch(std::span<const terminal_input> batch, const key_translator& translator) {
    decoded_input decoded;
    const auto resize = [](const terminal_input& input) {
        return input.is_key_code && input.value == static_cast<std::uint32_t>(KEY_RESIZE);
    };
    const auto add = [&decoded, &translator](const terminal_input& input, bool alt) {
        if (const key_action action = translator.translate(input, alt); action.what != key_action::nothing)
            decoded.keys.push_back(action);
    };
    for (std::size_t i = 0; i < batch.size();) {
        if (resize(batch[i])) {
            decoded.resized = true;
            ++i;
            continue;
        }
        const bool escape_first = !batch[i].is_key_code && batch[i].value == escape;
        if (!escape_first || i + 1 == batch.size()) {
            add(batch[i], false);
            ++i;
            continue;
        }
        const terminal_input& next = batch[i + 1];
        const bool introducer = !next.is_key_code && (next.value == '[' || next.value == 'O');
        if (introducer && i + 2 < batch.size()) {
            i = skip_unknown_sequence(batch, i + 1);
            continue;
        }
        if (resize(next))
            decoded.resized = true;  // Alt on a resize: the Escape types nothing
        else
            add(next, true);
        i += 2;
    }
    return decoded;
}

}  // namespace screen_runtime::terminal
