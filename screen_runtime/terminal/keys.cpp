// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/terminal/keys.hpp"

#include <algorithm>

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
        {KEY_BEG, plain(K::keypad_5), std::nullopt},  // xterm's keypad 5 with Num Lock off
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

constexpr keypad_sequence_row keypad_sequences[] = {
    {'p', K::keypad_0, with_alt(K::insert)},   {'q', K::keypad_1, with_alt(K::end)},
    {'r', K::keypad_2, with_alt(K::down)},     {'s', K::keypad_3, with_alt(K::page_down)},
    {'t', K::keypad_4, with_alt(K::left)},     {'u', K::keypad_5, std::nullopt},
    {'v', K::keypad_6, with_alt(K::right)},    {'w', K::keypad_7, with_alt(K::home)},
    {'x', K::keypad_8, with_alt(K::up)},       {'y', K::keypad_9, with_alt(K::page_up)},
    {'n', K::keypad_period, with_alt(K::del)}, {'M', K::keypad_enter, with_alt(K::keypad_enter)},
    {'j', K::keypad_multiply, with_alt(K::keypad_multiply)},
    {'k', K::keypad_plus, with_alt(K::keypad_plus)},
    {'m', K::keypad_minus, with_alt(K::keypad_minus)},
    {'o', K::keypad_divide, with_alt(K::keypad_divide)},
    {'l', K::comma, with_alt(K::comma)},    // the keypad's comma (screen, VT220)
    {'X', K::equals, with_alt(K::equals)},  // the keypad's equals sign (screen)
};

const keypad_sequence_row* keypad_row(std::uint32_t final) {
    for (const keypad_sequence_row& row : keypad_sequences)
        if (static_cast<std::uint32_t>(static_cast<unsigned char>(row.final)) == final)
            return &row;
    return nullptr;
}

// The stroke of a character below 128 as a terminal sends it: DEL is what
// most terminals send for Backspace, ^H what the others send.
pc_stroke stroke_of_ascii(std::uint32_t c) {
    return c == del ? plain(K::backspace) : *stroke_for_character(static_cast<std::uint8_t>(c));
}

bool is_char(const terminal_input& input, std::uint32_t c) { return !input.is_key_code && input.value == c; }
bool is_introducer(const terminal_input& input) { return is_char(input, '[') || is_char(input, 'O'); }

// A sequence the library did not decode: CSI or SS3, parameter and
// intermediate bytes, one final byte.
struct raw_sequence {
    std::size_t end;          // the index past it
    bool ss3;
    std::uint32_t final;      // 0 where a key code stood in its place
    int last_parameter;       // xterm puts the modifier last: ESC [ 1 ; 5 A, ESC O 5 j
};
raw_sequence read_sequence(std::span<const terminal_input> batch, std::size_t introducer) {
    raw_sequence sequence{0, batch[introducer].value == 'O', 0, 0};
    std::size_t i = introducer + 1;
    for (; i < batch.size() && !batch[i].is_key_code && batch[i].value >= 0x20 && batch[i].value < 0x40;
         ++i) {
        const std::uint32_t c = batch[i].value;
        if (c >= '0' && c <= '9')
            sequence.last_parameter =
                std::min(sequence.last_parameter * 10 + static_cast<int>(c - '0'), 1000);
        else if (c == ';')
            sequence.last_parameter = 0;
    }
    if (i < batch.size() && !batch[i].is_key_code)
        sequence.final = batch[i].value;
    sequence.end = i + 1;
    return sequence;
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
            translator.bind(code, press_of(row.stroke), press_of(with_alt(row.stroke.key)));
    }
    // xterm's entry names ESC O w ka1, and curses decodes it as KEY_A1: the
    // code then means what the sequence does, not keypad 7 with Num Lock off.
    for (const keypad_sequence_row& row : keypad_sequence_table()) {
        const char sequence[] = {'\033', 'O', row.final, '\0'};
        if (const int code = key_defined(sequence); code > 0)
            translator.bind(code, translate_keypad_sequence(static_cast<unsigned char>(row.final), 0, false),
                            translate_keypad_sequence(static_cast<unsigned char>(row.final), 0, true));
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

std::span<const keypad_sequence_row> keypad_sequence_table() { return keypad_sequences; }

key_action translate_keypad_sequence(std::uint32_t final, int modifier, bool alt) {
    const keypad_sequence_row* row = keypad_row(final);
    if (row == nullptr)
        return {};
    const int held = modifier > 1 ? modifier - 1 : 0;
    if (alt || (held & 2))
        return press_if(row->alt);
    constexpr bool num_lock = true;  // see keypad_sequence_row
    return press_of({row->key, column_for(row->key, (held & 1) != 0, (held & 4) != 0, false, num_lock)});
}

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
    // Alt before Ctrl, as on a PC: Ctrl+Alt+A (ESC ^A) is Alt+A, 1E00h.
    return press_of(with_alt(stroke_of_ascii(c).key));
}

void key_translator::bind(int code, key_action plain, key_action alt) {
    bound_.push_back({code, plain, alt});
}

key_action key_translator::translate(terminal_input input, bool alt) const {
    if (!input.is_key_code)
        return alt ? translate_alt_character(input.value) : translate_character(input.value);
    const int code = static_cast<int>(input.value);
    for (const bound_code& bound : bound_)
        if (bound.code == code)
            return alt ? bound.alt : bound.plain;
    for (const key_code_row& row : key_code_table())
        if (row.code == code)
            return press_if(alt ? row.alt : row.plain);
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
        const bool escape_first = is_char(batch[i], escape);
        if (!escape_first || i + 1 == batch.size()) {
            add(batch[i], false);
            ++i;
            continue;
        }
        // ESC, an introducer and more: a sequence curses did not know, with
        // one more Escape before it for Alt (tmux's Alt+keypad 7 is ESC ESC O w).
        const bool alt_prefix =
            is_char(batch[i + 1], escape) && i + 3 < batch.size() && is_introducer(batch[i + 2]);
        const std::size_t introducer = alt_prefix ? i + 2 : i + 1;
        if (is_introducer(batch[introducer]) && introducer + 1 < batch.size()) {
            const raw_sequence sequence = read_sequence(batch, introducer);
            const key_action action =
                sequence.ss3 ? translate_keypad_sequence(sequence.final, sequence.last_parameter, alt_prefix)
                             : key_action{};
            if (action.what != key_action::nothing)
                decoded.keys.push_back(action);
            i = sequence.end;
            continue;
        }
        const terminal_input& next = batch[i + 1];
        if (resize(next))
            decoded.resized = true;  // Alt on a resize: the Escape types nothing
        else
            add(next, true);
        i += 2;
    }
    return decoded;
}

}  // namespace screen_runtime::terminal
