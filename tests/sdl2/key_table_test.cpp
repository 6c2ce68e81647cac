// SPDX-License-Identifier: GPL-2.0-or-later
// The key translation without a display: SDL key-downs and text events in,
// key-queue entries out. What each PC key queues is the core's table (tested
// in tests/unit/pc_keyboard_test.cpp); here, the map to it and the pairing
// with text input.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "screen_runtime/sdl2/keys.hpp"

namespace {

using namespace screen_runtime::sdl2;
using screen_runtime::key_action;
using screen_runtime::pc_column;
using screen_runtime::pc_key;

struct recorder final : key_sink {
    std::vector<std::string> got;
    void take(const key_action& action) override {
        char line[16];
        switch (action.what) {
        case key_action::press:
            std::snprintf(line, sizeof line, "%02X %02X", action.character, action.scan_code);
            got.push_back(line);
            break;
        case key_action::pause: got.push_back("pause"); break;
        case key_action::close: got.push_back("close"); break;
        case key_action::nothing: got.push_back("nothing passed on"); break;
        }
    }
};

struct key_case {
    SDL_Scancode key;
    std::uint16_t modifiers;
    const char* text;  // what SDL's text input sends right after, or nullptr
    std::vector<std::string> expected;
};

class key_translation : public ::testing::TestWithParam<key_case> {};

TEST_P(key_translation, gives_the_expected_entries) {
    const key_case& c = GetParam();
    recorder sink;
    key_reader reader(sink);
    reader.key_down(c.key, c.modifiers);
    if (c.text)
        reader.text(c.text);
    reader.settle();
    EXPECT_EQ(sink.got, c.expected);
}

constexpr std::uint16_t none = KMOD_NONE, shift = KMOD_LSHIFT, ctrl = KMOD_LCTRL, alt = KMOD_LALT,
                        altgr = KMOD_RALT, num = KMOD_NUM;

INSTANTIATE_TEST_SUITE_P(
    table, key_translation,
    ::testing::Values(
        // Typed characters: the text decides, the key's position gives the scan code.
        key_case{SDL_SCANCODE_A, none, "a", {"61 1E"}}, key_case{SDL_SCANCODE_A, shift, "A", {"41 1E"}},
        key_case{SDL_SCANCODE_Q, none, "a", {"61 10"}},        // a French layout's A sits on Q
        key_case{SDL_SCANCODE_2, altgr, "@", {"40 03"}},        // AltGr types on many layouts
        key_case{SDL_SCANCODE_E, none, "\xC3\xA9", {"82 12"}},  // é is code 82h
        key_case{SDL_SCANCODE_A, none, "\xCE\xB1", {"E0 00"}},  // α must not read as a grey key
        key_case{SDL_SCANCODE_E, none, "\xE2\x82\xAC", {}},     // € is not on the screen
        key_case{SDL_SCANCODE_APOSTROPHE, none, nullptr, {}},   // a dead key types nothing yet
        key_case{SDL_SCANCODE_KP_7, num, "7", {"37 47"}}, key_case{SDL_SCANCODE_KP_7, none, nullptr, {"00 47"}},
        // The keypad: Shift turns Num Lock round, as on a PC, with or without the text X sends.
        key_case{SDL_SCANCODE_KP_7, shift, "7", {"37 47"}}, key_case{SDL_SCANCODE_KP_7, shift, nullptr, {"37 47"}},
        key_case{SDL_SCANCODE_KP_PERIOD, shift, nullptr, {"2E 53"}},
        key_case{SDL_SCANCODE_KP_0, shift, nullptr, {"30 52"}},
        key_case{SDL_SCANCODE_KP_7, num | shift, nullptr, {"00 47"}},
        key_case{SDL_SCANCODE_KP_PERIOD, num, ",", {"2C 53"}},  // a decimal comma layout
        key_case{SDL_SCANCODE_KP_7, num | ctrl, nullptr, {"00 77"}},
        key_case{SDL_SCANCODE_KP_7, alt, nullptr, {}},  // Alt enters a character code
        // Ctrl+Alt with a letter is Alt's, unless the layout types something with it.
        key_case{SDL_SCANCODE_A, ctrl | alt, nullptr, {"00 1E"}},
        key_case{SDL_SCANCODE_Q, ctrl | alt, "@", {"40 10"}},
        // Ctrl and Alt: from the table, and the text SDL still sends is not typed too.
        key_case{SDL_SCANCODE_C, ctrl, nullptr, {"03 2E"}}, key_case{SDL_SCANCODE_X, alt, "x", {"00 2D"}},
        key_case{SDL_SCANCODE_0, alt, "0", {"00 81"}}, key_case{SDL_SCANCODE_2, ctrl, nullptr, {"00 03"}},
        key_case{SDL_SCANCODE_1, ctrl, nullptr, {}}, key_case{SDL_SCANCODE_Q, altgr, nullptr, {"00 10"}},
        // Keys without a character.
        key_case{SDL_SCANCODE_RETURN, none, nullptr, {"0D 1C"}}, key_case{SDL_SCANCODE_RETURN, ctrl, nullptr, {"0A 1C"}},
        key_case{SDL_SCANCODE_ESCAPE, none, nullptr, {"1B 01"}}, key_case{SDL_SCANCODE_BACKSPACE, none, nullptr, {"08 0E"}},
        key_case{SDL_SCANCODE_TAB, shift, nullptr, {"00 0F"}}, key_case{SDL_SCANCODE_F1, none, nullptr, {"00 3B"}},
        key_case{SDL_SCANCODE_F10, alt, nullptr, {"00 71"}}, key_case{SDL_SCANCODE_KP_7, ctrl, nullptr, {"00 77"}},
        key_case{SDL_SCANCODE_F12, ctrl, nullptr, {"00 8A"}}, key_case{SDL_SCANCODE_HOME, none, nullptr, {"E0 47"}},
        key_case{SDL_SCANCODE_DELETE, shift, nullptr, {"E0 53"}}, key_case{SDL_SCANCODE_PAGEDOWN, ctrl, nullptr, {"E0 76"}},
        key_case{SDL_SCANCODE_UP, alt, nullptr, {"00 98"}}, key_case{SDL_SCANCODE_KP_ENTER, none, nullptr, {"0D E0"}},
        // On their own these add nothing.
        key_case{SDL_SCANCODE_LSHIFT, shift, nullptr, {}}, key_case{SDL_SCANCODE_RCTRL, ctrl, nullptr, {}},
        key_case{SDL_SCANCODE_LALT, alt, nullptr, {}}, key_case{SDL_SCANCODE_CAPSLOCK, none, nullptr, {}},
        key_case{SDL_SCANCODE_NUMLOCKCLEAR, none, nullptr, {}}, key_case{SDL_SCANCODE_SCROLLLOCK, none, nullptr, {}},
        // Pause, Break and the close keys.
        key_case{SDL_SCANCODE_PAUSE, none, nullptr, {"pause"}}, key_case{SDL_SCANCODE_NUMLOCKCLEAR, ctrl, nullptr, {"pause"}},
        key_case{SDL_SCANCODE_PAUSE, ctrl, nullptr, {"close"}}, key_case{SDL_SCANCODE_SCROLLLOCK, ctrl, nullptr, {"close"}},
        key_case{SDL_SCANCODE_F4, alt, nullptr, {"close"}}, key_case{SDL_SCANCODE_F4, ctrl, nullptr, {"00 61"}}));

TEST(key_reader, pairs_each_key_down_with_its_text_once) {
    recorder sink;
    key_reader reader(sink);
    reader.key_down(SDL_SCANCODE_A, KMOD_NONE);
    reader.text("a");
    reader.key_down(SDL_SCANCODE_A, KMOD_NONE);  // key repeat: a press of its own
    reader.text("a");
    reader.text("b");  // an input method's text with no key: the US scan code
    reader.key_down(SDL_SCANCODE_F1, KMOD_NONE);
    reader.key_down(SDL_SCANCODE_APOSTROPHE, KMOD_NONE);  // dead key, then the next key
    reader.key_down(SDL_SCANCODE_E, KMOD_NONE);
    reader.text("\xC3\xA9");
    EXPECT_EQ(sink.got, (std::vector<std::string>{"61 1E", "61 1E", "62 30", "00 3B", "82 12"}));
}

TEST(key_map, every_pc_key_sits_at_one_sdl_scancode) {
    int found[screen_runtime::pc_key_count] = {};
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        if (const std::optional<pc_key> key = pc_key_for(static_cast<SDL_Scancode>(code)))
            ++found[static_cast<int>(*key)];
    for (int key = 0; key < screen_runtime::pc_key_count; ++key)
        EXPECT_EQ(found[key], 1) << "pc_key " << key;
}

TEST(key_map, typed_keys_sit_where_sdl_names_their_us_character) {
    // SDL names a position by what it types on a US keyboard: an independent
    // check that no row of the map is shifted or swapped.
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        const auto scancode = static_cast<SDL_Scancode>(code);
        const std::optional<pc_key> key = pc_key_for(scancode);
        if (!key || screen_runtime::kind_of(*key) != screen_runtime::pc_key_kind::typed ||
            *key == pc_key::space || *key == pc_key::extra_backslash)
            continue;
        const char us = static_cast<char>(screen_runtime::entry_of(*key, pc_column::normal)->character);
        const bool on_keypad = *key == pc_key::keypad_divide || *key == pc_key::keypad_multiply ||
                               *key == pc_key::keypad_minus || *key == pc_key::keypad_plus;
        const std::string expected = (on_keypad ? "Keypad " : "") +
                                     std::string(1, static_cast<char>(std::toupper(us)));
        EXPECT_EQ(SDL_GetScancodeName(scancode), expected) << "scancode " << code;
    }
}

}  // namespace
