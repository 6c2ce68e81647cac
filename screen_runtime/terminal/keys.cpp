// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/terminal/keys.hpp"

#include <curses.h>
#include <term.h>

#include <array>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/keyboard.hpp"

namespace screen_runtime::terminal {
namespace {

constexpr std::uint8_t grey = 0xE0;  // the enhanced keyboard's cursor-block keys
constexpr std::uint8_t escape = 27;

constexpr key_action none{};
constexpr key_action extended(std::uint8_t scan_code) { return press_of(0, scan_code); }
constexpr key_action grey_key(std::uint8_t scan_code) { return press_of(grey, scan_code); }

// Function keys: xterm-style terminals number Shift+F1 as F13, Ctrl+F1 as
// F25 and Alt+F1 as F49.
constexpr std::array<std::uint8_t, 12> f_plain{0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                               0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
constexpr std::array<std::uint8_t, 12> f_shift{0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
                                               0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88};
constexpr std::array<std::uint8_t, 12> f_ctrl{0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63,
                                              0x64, 0x65, 0x66, 0x67, 0x89, 0x8A};
constexpr std::array<std::uint8_t, 12> f_alt{0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D,
                                             0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};

std::vector<key_code_row> build_key_code_table() {
    std::vector<key_code_row> rows = {
        // The cursor block; Shift does not change what a PC queues for them.
        {KEY_HOME, grey_key(0x47), extended(0x97)},   {KEY_SHOME, grey_key(0x47), extended(0x97)},
        {KEY_FIND, grey_key(0x47), extended(0x97)},   {KEY_UP, grey_key(0x48), extended(0x98)},
        {KEY_SR, grey_key(0x48), extended(0x98)},     {KEY_PPAGE, grey_key(0x49), extended(0x99)},
        {KEY_SPREVIOUS, grey_key(0x49), extended(0x99)}, {KEY_LEFT, grey_key(0x4B), extended(0x9B)},
        {KEY_SLEFT, grey_key(0x4B), extended(0x9B)},  {KEY_RIGHT, grey_key(0x4D), extended(0x9D)},
        {KEY_SRIGHT, grey_key(0x4D), extended(0x9D)}, {KEY_END, grey_key(0x4F), extended(0x9F)},
        {KEY_SEND, grey_key(0x4F), extended(0x9F)},   {KEY_SELECT, grey_key(0x4F), extended(0x9F)},
        {KEY_DOWN, grey_key(0x50), extended(0xA0)},   {KEY_SF, grey_key(0x50), extended(0xA0)},
        {KEY_NPAGE, grey_key(0x51), extended(0xA1)},  {KEY_SNEXT, grey_key(0x51), extended(0xA1)},
        {KEY_IC, grey_key(0x52), extended(0xA2)},     {KEY_SIC, grey_key(0x52), extended(0xA2)},
        {KEY_DC, grey_key(0x53), extended(0xA3)},     {KEY_SDC, grey_key(0x53), extended(0xA3)},
        // The numeric keypad with Num Lock off.
        {KEY_A1, extended(0x47), extended(0x97)},     {KEY_A3, extended(0x49), extended(0x99)},
        {KEY_B2, extended(0x4C), none},               {KEY_C1, extended(0x4F), extended(0x9F)},
        {KEY_C3, extended(0x51), extended(0xA1)},     {KEY_ENTER, press_of(0x0D, 0xE0), extended(0xA6)},
        // Keys some terminals send as codes rather than characters.
        {KEY_BACKSPACE, press_of(0x08, 0x0E), extended(0x0E)},
        {KEY_BTAB, extended(0x0F), none},
        {KEY_RESIZE, {key_action::resize}, {key_action::resize}},
    };
    for (int n = 0; n < 12; ++n) {
        rows.push_back({KEY_F(1 + n), extended(f_plain[n]), extended(f_alt[n])});
        rows.push_back({KEY_F(13 + n), extended(f_shift[n]), extended(f_alt[n])});
        rows.push_back({KEY_F(25 + n), extended(f_ctrl[n]), extended(f_alt[n])});
        rows.push_back({KEY_F(49 + n), extended(f_alt[n]), extended(f_alt[n])});
    }
    return rows;
}

constexpr named_key_row named_keys[] = {
    {"kHOM5", grey_key(0x77)}, {"kUP5", grey_key(0x8D)},  {"kPRV5", grey_key(0x84)},
    {"kLFT5", grey_key(0x73)}, {"kRIT5", grey_key(0x74)}, {"kEND5", grey_key(0x75)},
    {"kDN5", grey_key(0x91)},  {"kNXT5", grey_key(0x76)}, {"kIC5", grey_key(0x92)},
    {"kDC5", grey_key(0x93)},  {"kHOM3", extended(0x97)}, {"kUP3", extended(0x98)},
    {"kPRV3", extended(0x99)}, {"kLFT3", extended(0x9B)}, {"kRIT3", extended(0x9D)},
    {"kEND3", extended(0x9F)}, {"kDN3", extended(0xA0)},  {"kNXT3", extended(0xA1)},
    {"kIC3", extended(0xA2)},  {"kDC3", extended(0xA3)},
};

// Ctrl with the keys around the letters, as the terminal codes them.
key_action control_character(std::uint32_t c) {
    switch (c) {
    case 0: return extended(0x03);        // Ctrl+@ is Ctrl+2 on a PC
    case 3: return {key_action::close};   // Ctrl+C: the terminal's Ctrl+Break
    case 8: return press_of(0x08, 0x0E);  // Backspace in terminals that send ^H
    case 9: return press_of(0x09, 0x0F);
    case 10: return press_of(0x0A, 0x24);  // Ctrl+J, also Ctrl+Enter
    case 13: return press_of(0x0D, 0x1C);
    case escape: return press_of(0x1B, 0x01);
    case 28: return press_of(0x1C, 0x2B);
    case 29: return press_of(0x1D, 0x1B);
    case 30: return press_of(0x1E, 0x07);
    case 31: return press_of(0x1F, 0x0C);
    default: break;
    }
    const auto letter = static_cast<std::uint8_t>('a' + c - 1);
    return press_of(static_cast<std::uint8_t>(c), detail::scan_code_for_character(letter));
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
            translator.bind(code, row.press);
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
    if (c < 32)
        return control_character(c);
    if (c == 127)
        return press_of(0x08, 0x0E);  // what most terminals send for Backspace
    if (c < 127) {
        const auto code = static_cast<std::uint8_t>(c);
        return press_of(code, detail::scan_code_for_character(code));
    }
    if (const std::optional<std::uint8_t> code = unicode_to_cp437(static_cast<char32_t>(c)))
        return press_of(*code, 0);  // no key of a US keyboard types it
    return none;
}

key_action translate_alt_character(std::uint32_t c) {
    if (c >= '1' && c <= '9')
        return extended(static_cast<std::uint8_t>(0x78 + (c - '1')));
    switch (c) {
    case '0': return extended(0x81);
    case '-': return extended(0x82);
    case '=': return extended(0x83);
    case 3: return {key_action::close};
    case 8:
    case 127: return extended(0x0E);
    case 9: return extended(0xA5);
    case 13: return extended(0x1C);
    case escape: return extended(0x01);
    default: break;
    }
    const key_action plain = translate_character(c);
    if (plain.what != key_action::press || c < 32 || plain.scan_code == 0)
        return plain;  // Ctrl+Alt and foreign characters keep their own meaning
    return extended(plain.scan_code);
}

void key_translator::bind(int code, key_action action) { bound_.emplace_back(code, action); }

key_action key_translator::translate(terminal_input input, bool alt) const {
    if (!input.is_key_code)
        return alt ? translate_alt_character(input.value) : translate_character(input.value);
    const int code = static_cast<int>(input.value);
    for (const key_code_row& row : key_code_table())
        if (row.code == code)
            return alt ? row.alt : row.plain;
    for (const auto& [bound_code, action] : bound_)
        if (bound_code == code)
            return action;
    return none;
}

std::vector<key_action> decode_batch(std::span<const terminal_input> batch,
                                     const key_translator& translator) {
    std::vector<key_action> actions;
    for (std::size_t i = 0; i < batch.size();) {
        const bool escape_first = !batch[i].is_key_code && batch[i].value == escape;
        if (!escape_first || i + 1 == batch.size()) {
            actions.push_back(translator.translate(batch[i], false));
            ++i;
            continue;
        }
        const terminal_input& next = batch[i + 1];
        const bool introducer = !next.is_key_code && (next.value == '[' || next.value == 'O');
        if (introducer && i + 2 < batch.size()) {
            i = skip_unknown_sequence(batch, i + 1);
            continue;
        }
        actions.push_back(translator.translate(next, true));
        i += 2;
    }
    std::erase(actions, key_action{});
    return actions;
}

}  // namespace screen_runtime::terminal
