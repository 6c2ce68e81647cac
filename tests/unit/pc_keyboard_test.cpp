// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard every front end shares: each key's entries with each
// modifier, which key types each character, and the one place key actions
// reach the host. The front ends' own tests check only their maps to these keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/pc_keyboard.hpp"
#include "tests/support/runtime_fixture.hpp"

namespace {

using namespace screen_runtime;
using K = pc_key;

// "CC SS" in hex, or "-" where the combination queues nothing.
std::string show(std::optional<pc_entry> entry) {
    // The dash keeps "queues nothing" apart from entries whose character byte is zero, such as "00
    // 01" for Alt+Escape.
    if (!entry)
        return "-";
    // Two hex pairs, a space and the terminator need 6 bytes; snprintf would cut longer text
    // rather than overrun the buffer.
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", entry->character, entry->scan_code);
    return text;
}

// One row of the decision table. The four texts are in the form show() returns, one for each
// pc_column value, so a dash states that the combination must queue nothing. The name only labels
// failures.
struct key_case {
    const char* name;
    pc_key key;
    const char* normal;
    const char* shift;
    const char* ctrl;
    const char* alt;
};

// The whole decision table for a key of each kind and every key with codes
// of its own, so a change to any cell is caught.
const key_case key_cases[] = {
    {"Escape", K::escape, "1B 01", "1B 01", "1B 01", "00 01"},
    {"1", K::digit_1, "31 02", "21 02", "-", "00 78"},
    {"2", K::digit_2, "32 03", "40 03", "00 03", "00 79"},
    {"5", K::digit_5, "35 06", "25 06", "-", "00 7C"},
    {"6", K::digit_6, "36 07", "5E 07", "1E 07", "00 7D"},
    {"9", K::digit_9, "39 0A", "28 0A", "-", "00 80"},
    {"0", K::digit_0, "30 0B", "29 0B", "-", "00 81"},
    {"minus", K::minus, "2D 0C", "5F 0C", "1F 0C", "00 82"},
    {"equals", K::equals, "3D 0D", "2B 0D", "-", "00 83"},
    {"Backspace", K::backspace, "08 0E", "08 0E", "7F 0E", "00 0E"},
    {"Tab", K::tab_key, "09 0F", "00 0F", "00 94", "00 A5"},
    {"Q", K::q, "71 10", "51 10", "11 10", "00 10"},
    {"[", K::left_bracket, "5B 1A", "7B 1A", "1B 1A", "00 1A"},
    {"]", K::right_bracket, "5D 1B", "7D 1B", "1D 1B", "00 1B"},
    {"Enter", K::enter, "0D 1C", "0D 1C", "0A 1C", "00 1C"},
    {"A", K::a, "61 1E", "41 1E", "01 1E", "00 1E"},
    {"J", K::j, "6A 24", "4A 24", "0A 24", "00 24"},
    {"semicolon", K::semicolon, "3B 27", "3A 27", "-", "00 27"},
    {"grave", K::grave, "60 29", "7E 29", "-", "00 29"},
    {"backslash", K::backslash, "5C 2B", "7C 2B", "1C 2B", "00 2B"},
    {"Z", K::z, "7A 2C", "5A 2C", "1A 2C", "00 2C"},
    {"X", K::x, "78 2D", "58 2D", "18 2D", "00 2D"},
    {"C", K::c, "63 2E", "43 2E", "03 2E", "00 2E"},
    {"M", K::m, "6D 32", "4D 32", "0D 32", "00 32"},
    {"slash", K::slash, "2F 35", "3F 35", "-", "00 35"},
    {"Space", K::space, "20 39", "20 39", "20 39", "20 39"},
    {"F1", K::f1, "00 3B", "00 54", "00 5E", "00 68"},
    {"F2", K::f2, "00 3C", "00 55", "00 5F", "00 69"},
    {"F4", K::f4, "00 3E", "00 57", "00 61", "00 6B"},
    {"F10", K::f10, "00 44", "00 5D", "00 67", "00 71"},
    {"F11", K::f11, "00 85", "00 87", "00 89", "00 8B"},
    {"F12", K::f12, "00 86", "00 88", "00 8A", "00 8C"},
    // The keypad with Num Lock off: Shift gives the digit (see column_for).
    {"keypad 7", K::keypad_7, "00 47", "37 47", "00 77", "-"},
    {"keypad 8", K::keypad_8, "00 48", "38 48", "00 8D", "-"},
    {"keypad 9", K::keypad_9, "00 49", "39 49", "00 84", "-"},
    {"keypad 4", K::keypad_4, "00 4B", "34 4B", "00 73", "-"},
    {"keypad 5", K::keypad_5, "00 4C", "35 4C", "00 8F", "-"},
    {"keypad 6", K::keypad_6, "00 4D", "36 4D", "00 74", "-"},
    {"keypad 1", K::keypad_1, "00 4F", "31 4F", "00 75", "-"},
    {"keypad 2", K::keypad_2, "00 50", "32 50", "00 91", "-"},
    {"keypad 3", K::keypad_3, "00 51", "33 51", "00 76", "-"},
    {"keypad 0", K::keypad_0, "00 52", "30 52", "00 92", "-"},
    {"keypad period", K::keypad_period, "00 53", "2E 53", "00 93", "-"},
    {"keypad *", K::keypad_multiply, "2A 37", "2A 37", "00 96", "00 37"},
    {"keypad -", K::keypad_minus, "2D 4A", "2D 4A", "00 8E", "00 4A"},
    {"keypad +", K::keypad_plus, "2B 4E", "2B 4E", "00 90", "00 4E"},
    {"keypad /", K::keypad_divide, "2F E0", "2F E0", "00 95", "00 A4"},
    {"keypad Enter", K::keypad_enter, "0D E0", "0D E0", "0A E0", "00 A6"},
    {"grey Home", K::home, "E0 47", "E0 47", "E0 77", "00 97"},
    {"grey Up", K::up, "E0 48", "E0 48", "E0 8D", "00 98"},
    {"grey PgUp", K::page_up, "E0 49", "E0 49", "E0 84", "00 99"},
    {"grey Left", K::left, "E0 4B", "E0 4B", "E0 73", "00 9B"},
    {"grey Right", K::right, "E0 4D", "E0 4D", "E0 74", "00 9D"},
    {"grey End", K::end, "E0 4F", "E0 4F", "E0 75", "00 9F"},
    {"grey Down", K::down, "E0 50", "E0 50", "E0 91", "00 A0"},
    {"grey PgDn", K::page_down, "E0 51", "E0 51", "E0 76", "00 A1"},
    {"grey Ins", K::insert, "E0 52", "E0 52", "E0 92", "00 A2"},
    {"grey Del", K::del, "E0 53", "E0 53", "E0 93", "00 A3"},
    {"102nd key", K::extra_backslash, "5C 56", "7C 56", "-", "-"},
};

// Both sides are compared as text, so a failure prints the byte pair found beside the one wanted.
// EXPECT rather than ASSERT lets one wrong cell be reported without hiding the others.
TEST(pc_keyboard, each_key_queues_its_entries_with_each_modifier) {
    for (const key_case& c : key_cases) {
        EXPECT_EQ(show(entry_of(c.key, pc_column::normal)), c.normal) << c.name;
        EXPECT_EQ(show(entry_of(c.key, pc_column::shift)), c.shift) << "Shift+" << c.name;
        EXPECT_EQ(show(entry_of(c.key, pc_column::ctrl)), c.ctrl) << "Ctrl+" << c.name;
        EXPECT_EQ(show(entry_of(c.key, pc_column::alt)), c.alt) << "Alt+" << c.name;
    }
}

// Walks the whole enumeration by number, including keys that have no row in key_cases. This relies
// on the pc_key values running from 0 to pc_key_count - 1 without gaps, so a new key has to keep
// them dense and bring an unmodified entry of its own.
TEST(pc_keyboard, every_key_is_told_apart_by_its_unmodified_entry) {
    std::set<std::string> seen;
    for (int i = 0; i < pc_key_count; ++i) {
        const auto key = static_cast<pc_key>(i);
        const std::optional<pc_entry> entry = entry_of(key, pc_column::normal);
        // ASSERT, because the entry is dereferenced on the following lines.
        ASSERT_TRUE(entry) << "key " << i;
        EXPECT_NE(entry->scan_code, 0) << "key " << i;
        // scan_code_of must agree with the unmodified column. Other columns may carry a different
        // scan code: F1 is 3Bh alone but 54h with Shift.
        EXPECT_EQ(scan_code_of(key), entry->scan_code) << "key " << i;
        // insert() reports false when the text is already in the set. The whole pair has to be
        // unique, not the scan code: keypad 7 and grey Home share 47h and differ only in the
        // character byte, 00h against E0h.
        EXPECT_TRUE(seen.insert(show(entry)).second) << "key " << i << " repeats " << show(entry);
        // Alt with a keypad digit enters a character code on a PC: no entry.
        if (kind_of(key) == pc_key_kind::keypad) {
            EXPECT_FALSE(entry_of(key, pc_column::alt)) << "key " << i;
        }
    }
}

// A round trip: the character gives a stroke, the stroke gives an entry, and the entry must carry
// the same character. It accepts any key that types the character; the table in the next test pins
// down which key is chosen.
TEST(pc_keyboard, every_character_below_128_has_the_stroke_that_types_it) {
    for (int c = 0; c < 256; ++c) {
        const auto character = static_cast<std::uint8_t>(c);
        const std::optional<pc_stroke> stroke = stroke_for_character(character);
        // The upper half has no stroke, and its scan code lookup answers 0. The loop moves on here
        // because there is no stroke to dereference.
        if (c >= 128) {
            EXPECT_FALSE(stroke) << c;
            EXPECT_EQ(scan_code_for_character(character), 0) << c;
            continue;
        }
        ASSERT_TRUE(stroke) << c;
        const std::optional<pc_entry> entry = entry_of(stroke->key, stroke->column);
        ASSERT_TRUE(entry) << c;
        // The cast to int prints the character byte as a number; streamed as it is, a byte would
        // come out as a raw character.
        EXPECT_EQ(entry->character, c) << "the stroke of " << c << " types " << int(entry->character);
        // The direct lookup must give the same scan code as the path through the stroke, so
        // callers may use either.
        EXPECT_EQ(scan_code_for_character(character), entry->scan_code) << c;
    }
    // Lower and upper case ASCII letters are 32 apart, so 'a' (97) becomes 'A' (65). Both must
    // name the same key, since case is a matter of the column and not of the key.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        EXPECT_EQ(letter_key(letter), stroke_for_character(letter)->key) << letter;
        EXPECT_EQ(letter_key(static_cast<char>(letter - 32)), letter_key(letter)) << letter;
    }
}

// Several characters can be typed in more than one way, and this table fixes the choice. By
// key_cases, 0Ah comes from Ctrl+J and from Ctrl+Enter, and 1Bh from Escape and from Ctrl+[; the
// expected strokes are Ctrl+J and Escape.
TEST(pc_keyboard, characters_are_typed_by_the_keys_a_us_keyboard_types_them_with) {
    const struct {
        // Held as an int so that control codes print as numbers in a failure message; the loop
        // narrows it to a byte for the calls.
        int character;
        // A stroke written with only a key, such as {K::a}, leaves the column at its default,
        // which stands for the unmodified key.
        pc_stroke stroke;
        std::uint8_t scan_code;
    } cases[] = {
        {'a', {K::a}, 0x1E},
        {'A', {K::a, pc_column::shift}, 0x1E},
        {'q', {K::q}, 0x10},
        {'m', {K::m}, 0x32},
        {'1', {K::digit_1}, 0x02},
        {'!', {K::digit_1, pc_column::shift}, 0x02},
        {')', {K::digit_0, pc_column::shift}, 0x0B},
        {'=', {K::equals}, 0x0D},
        {'}', {K::right_bracket, pc_column::shift}, 0x1B},
        {'"', {K::apostrophe, pc_column::shift}, 0x28},
        {'`', {K::grave}, 0x29},
        {'?', {K::slash, pc_column::shift}, 0x35},
        {' ', {K::space}, 0x39},
        // The main block's keys, not the keypad's or the 102nd key.
        {'*', {K::digit_8, pc_column::shift}, 0x09},
        {'+', {K::equals, pc_column::shift}, 0x0D},
        {'-', {K::minus}, 0x0C},
        {'/', {K::slash}, 0x35},
        {'\\', {K::backslash}, 0x2B},
        // Control codes: a key that types them alone, else Ctrl with their letter.
        {'\r', {K::enter}, 0x1C},
        {'\t', {K::tab_key}, 0x0F},
        {'\b', {K::backspace}, 0x0E},
        {0x1B, {K::escape}, 0x01},
        {'\n', {K::j, pc_column::ctrl}, 0x24},  // Ctrl+J, whatever front end it comes from
        {0x01, {K::a, pc_column::ctrl}, 0x1E},
        {0x03, {K::c, pc_column::ctrl}, 0x2E},
        {0x1A, {K::z, pc_column::ctrl}, 0x2C},
        {0x00, {K::digit_2, pc_column::ctrl}, 0x03},
        {0x1C, {K::backslash, pc_column::ctrl}, 0x2B},
        {0x1D, {K::right_bracket, pc_column::ctrl}, 0x1B},
        {0x1E, {K::digit_6, pc_column::ctrl}, 0x07},
        {0x1F, {K::minus, pc_column::ctrl}, 0x0C},
        {0x7F, {K::backspace, pc_column::ctrl}, 0x0E},
    };
    for (const auto& c : cases) {
        const auto character = static_cast<std::uint8_t>(c.character);
        EXPECT_EQ(stroke_for_character(character), c.stroke) << c.character;
        EXPECT_EQ(scan_code_for_character(character), c.scan_code) << c.character;
    }
    EXPECT_EQ(scan_code_for_character(0x82), 0);  // é: on no US key
}

// The arguments are shift, ctrl and alt, in that order. Only the strongest modifier held picks the
// column, so Ctrl+Shift uses the Ctrl column and adding Alt to both uses the Alt column.
TEST(pc_keyboard, alt_counts_before_ctrl_and_ctrl_before_shift) {
    EXPECT_EQ(column_for(false, false, false), pc_column::normal);
    EXPECT_EQ(column_for(true, false, false), pc_column::shift);
    EXPECT_EQ(column_for(true, true, false), pc_column::ctrl);
    EXPECT_EQ(column_for(true, true, true), pc_column::alt);
    EXPECT_EQ(column_for(false, false, true), pc_column::alt);
}

// On the keypad digits and period, Shift and Num Lock cancel each other: either one alone selects
// the shift column, both or neither the normal one. Keypad 7 with the lock on therefore queues "37
// 47", and with Shift added "00 47" again. Ctrl and Alt are decided first, so the lock does not
// affect them.
TEST(pc_keyboard, num_lock_turns_shift_round_on_the_keypad_digits_only) {
    using C = pc_column;
    const struct {
        pc_key key;
        // Same order as the arguments of column_for. With five bools in a row, a swapped pair
        // would still compile.
        bool shift, ctrl, alt, num_lock;
        pc_column column;
    } cases[] = {
        {K::keypad_7, false, false, false, false, C::normal},  // Home: 4700h
        {K::keypad_7, true, false, false, false, C::shift},    // 7: 4737h
        {K::keypad_7, false, false, false, true, C::shift},    // 7
        {K::keypad_7, true, false, false, true, C::normal},    // Home again
        {K::keypad_period, false, false, false, true, C::shift},
        {K::keypad_7, true, true, false, true, C::ctrl},       // Ctrl+Home whatever the lock
        {K::keypad_7, false, false, true, true, C::alt},       // code entry
        {K::home, false, false, false, true, C::normal},       // the grey keys ignore it
        {K::home, true, false, false, false, C::shift},
        {K::a, false, false, false, true, C::normal},
        {K::a, true, false, false, true, C::shift},
        {K::keypad_multiply, true, false, false, true, C::shift},
        {K::keypad_enter, false, true, false, true, C::ctrl},
    };
    for (const auto& c : cases)
        EXPECT_EQ(column_for(c.key, c.shift, c.ctrl, c.alt, c.num_lock), c.column)
            << "key " << int(c.key) << " shift " << c.shift << " ctrl " << c.ctrl << " alt " << c.alt
            << " num lock " << c.num_lock;
}

using key_actions = quarnelo::testing::runtime_fixture;

// The steps share one host and one key queue, so their order matters: each count of queued keys
// assumes that the earlier steps left the queue empty.
TEST_F(key_actions, reach_the_host_they_are_given) {
    host& h = the_host();
    // Ctrl+1 has a dash in key_cases, so the press must be dropped rather than queued as a zero
    // entry.
    apply_key(h, press_of({K::digit_1, pc_column::ctrl}));  // Ctrl+1 queues nothing
    EXPECT_EQ(detail::queued_keys(), 0);
    apply_key(h, press_of({K::f1, pc_column::shift}));
    // take_key removes the entry as well as returning it. The check for an empty queue after the
    // pause depends on this.
    EXPECT_EQ(detail::take_key(), (detail::key_entry{0, 0x54}));
    apply_key(h, pause_action);
    EXPECT_TRUE(h.paused());
    // This press is built from a character and scan code instead of a stroke. It would normally
    // queue an entry, so the empty queue below shows that the pause consumed it.
    apply_key(h, press_of('x', 0x2D));  // ends the pause and is swallowed
    EXPECT_FALSE(h.paused());
    EXPECT_EQ(detail::queued_keys(), 0);
    // Checked before the close action, so that the true value afterwards can only come from that
    // action.
    EXPECT_FALSE(h.close_requested());
    apply_key(h, close_action);
    EXPECT_TRUE(h.close_requested());
}

}  // namespace
