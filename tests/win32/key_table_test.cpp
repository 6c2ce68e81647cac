// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows window's key map: which PC key each virtual key is, and what
// it queues at its key-down or its WM_CHAR; then the window's own messages,
// through TranslateMessage as the message loop sees them. What each PC key
// queues is the core's table (tests/unit/pc_keyboard_test.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/state.hpp"
#include "screen_runtime/win32/frontend.hpp"
#include "screen_runtime/win32/keys.hpp"

namespace {

using screen_runtime::win32::action_for_character;
using screen_runtime::win32::action_for_key;
using screen_runtime::key_action;
using screen_runtime::pc_key;
using screen_runtime::win32::modifiers;
using screen_runtime::win32::pc_key_for;

// The braces are positional: Shift, Ctrl, Alt, then Num Lock, left out where it is off. right_alt
// is Ctrl and Alt together, since Windows reports AltGr that way; the same value therefore serves
// the Ctrl+Alt rows below, and only types_text tells the two apart.
constexpr modifiers plain{}, shift{true, false, false}, ctrl{false, true, false},
    alt{false, false, true}, right_alt{false, true, true}, num_lock{false, false, false, true},
    shift_num_lock{true, false, false, true}, ctrl_num_lock{false, true, false, true};

// Takes ints so that rows can mix character literals and hex numbers; the casts keep the low byte
// of each. Inside the window_keys fixture a member of the same name hides this function.
key_action press(int character, int scan_code) {
    return screen_runtime::press_of(static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan_code));
}
// Expected where a key-down queues no entry, either because the key has none or because the
// WM_CHAR that follows will queue it.
constexpr key_action nothing{};
constexpr key_action pause = screen_runtime::pause_action;
constexpr key_action close_request = screen_runtime::close_action;

// Makes one string of the three fields, so that a failed comparison prints both sides readably.
// The numbers are decimal: press(0x0D, 0x1C) ends in 13/28.
std::string describe(const key_action& a) {
    return std::to_string(static_cast<int>(a.what)) + "/" + std::to_string(a.character) + "/" +
           std::to_string(a.scan_code);
}

// One call of action_for_key and its result. The first four values after the name are passed in
// this order, except that types_text comes last and may be left out.
struct key_case {
    const char* name;
    unsigned virtual_key;
    bool extended;
    modifiers held;
    key_action expected;
    // Matters only when neither Ctrl nor Alt is held, or both are. Keypad 7 with Num Lock on gives
    // nothing when this is true, as WM_CHAR brings the 7, but press('7', 0x47) when it is false.
    bool types_text = false;  // TranslateMessage made a printable character of it
};
// Gives the bare true at the end of a row a readable name.
constexpr bool typed = true;

// Many rows work in pairs that differ in one input. VK_HOME gives E0 47 with the extended flag and
// 00 47 without it; Ctrl+keypad * gives 00 96 whether or not a character was made. When a rule
// changes, look for the twin of the row that fails.
const key_case key_cases[] = {
    {"Enter", VK_RETURN, false, plain, press(0x0D, 0x1C)},
    {"Ctrl+Enter", VK_RETURN, false, ctrl, press(0x0A, 0x1C)},
    {"Alt+Enter", VK_RETURN, false, alt, press(0, 0x1C)},
    {"keypad Enter", VK_RETURN, true, plain, press(0x0D, 0xE0)},
    {"Alt+keypad Enter", VK_RETURN, true, alt, press(0, 0xA6)},
    {"Escape", VK_ESCAPE, false, plain, press(0x1B, 0x01)},
    {"Backspace", VK_BACK, false, plain, press(0x08, 0x0E)},
    {"Ctrl+Backspace", VK_BACK, false, ctrl, press(0x7F, 0x0E)},
    {"Tab", VK_TAB, false, plain, press(0x09, 0x0F)},
    {"Shift+Tab", VK_TAB, false, shift, press(0, 0x0F)},
    {"F1", VK_F1, false, plain, press(0, 0x3B)},
    {"Shift+F1", VK_F1, false, shift, press(0, 0x54)},
    {"Ctrl+F10", VK_F10, false, ctrl, press(0, 0x67)},
    {"F11", VK_F11, false, plain, press(0, 0x85)},
    {"Alt+F12", VK_F12, false, alt, press(0, 0x8C)},
    {"Alt+F4 closes", VK_F4, false, alt, close_request},
    {"F4", VK_F4, false, plain, press(0, 0x3E)},
    {"grey Home", VK_HOME, true, plain, press(0xE0, 0x47)},
    {"grey Up", VK_UP, true, plain, press(0xE0, 0x48)},
    {"grey PgUp", VK_PRIOR, true, plain, press(0xE0, 0x49)},
    {"grey Left", VK_LEFT, true, plain, press(0xE0, 0x4B)},
    {"grey Right", VK_RIGHT, true, shift, press(0xE0, 0x4D)},
    {"grey End", VK_END, true, plain, press(0xE0, 0x4F)},
    {"grey Down", VK_DOWN, true, plain, press(0xE0, 0x50)},
    {"grey PgDn", VK_NEXT, true, plain, press(0xE0, 0x51)},
    {"grey Ins", VK_INSERT, true, plain, press(0xE0, 0x52)},
    {"grey Del", VK_DELETE, true, plain, press(0xE0, 0x53)},
    {"keypad Home", VK_HOME, false, plain, press(0, 0x47)},
    {"keypad Del", VK_DELETE, false, plain, press(0, 0x53)},
    {"Ctrl+grey Left", VK_LEFT, true, ctrl, press(0xE0, 0x73)},
    {"Ctrl+keypad End", VK_END, false, ctrl, press(0, 0x75)},
    {"Alt+grey Up", VK_UP, true, alt, press(0, 0x98)},
    {"Alt+keypad Up enters codes", VK_UP, false, alt, nothing},
    {"Ctrl+A", 'A', false, ctrl, press(0x01, 0x1E)},
    {"Ctrl+Z", 'Z', false, ctrl, press(0x1A, 0x2C)},
    {"Alt+Q", 'Q', false, alt, press(0, 0x10)},
    {"Alt+M", 'M', false, alt, press(0, 0x32)},
    {"letter typed: WM_CHAR", 'A', false, plain, nothing, typed},
    {"Shift+letter typed", 'A', false, shift, nothing, typed},
    {"Right Alt+letter types", 'Q', false, right_alt, nothing, typed},
    // Alt counts before Ctrl on a PC, where Ctrl+Alt types nothing.
    {"Ctrl+Alt+A", 'A', false, right_alt, press(0, 0x1E)},
    {"Ctrl+Alt+1", '1', false, right_alt, press(0, 0x78)},
    {"Ctrl+Alt+F4 is Alt+F4's entry", VK_F4, false, right_alt, press(0, 0x6B)},
    {"Ctrl+Alt+grey Up", VK_UP, true, right_alt, press(0, 0x98)},
    {"Alt+1", '1', false, alt, press(0, 0x78)},
    {"Alt+9", '9', false, alt, press(0, 0x80)},
    {"Alt+0", '0', false, alt, press(0, 0x81)},
    {"digit typed", '5', false, plain, nothing, typed},
    {"Ctrl+2 is NUL", '2', false, ctrl, press(0, 0x03)},
    {"Ctrl+6", '6', false, ctrl, press(0x1E, 0x07)},
    {"Alt+minus", VK_OEM_MINUS, false, alt, press(0, 0x82)},
    {"Alt+Space", VK_SPACE, false, alt, press(0x20, 0x39)},
    {"Ctrl+Space: the key-down's entry, not its WM_CHAR", VK_SPACE, false, ctrl, press(0x20, 0x39), typed},
    {"Ctrl+[", VK_OEM_4, false, ctrl, press(0x1B, 0x1A)},
    {"Ctrl+Alt+Pause still pauses", VK_PAUSE, false, right_alt, pause},
    {"Pause", VK_PAUSE, false, plain, pause},
    {"Ctrl+Num Lock", VK_PAUSE, false, ctrl, pause},
    {"Ctrl+Num Lock as Num Lock", VK_NUMLOCK, false, ctrl, pause},
    {"Ctrl+Break", VK_CANCEL, true, ctrl, close_request},
    {"Ctrl+Scroll Lock", VK_SCROLL, false, ctrl, close_request},
    {"Num Lock alone", VK_NUMLOCK, false, plain, nothing},
    {"Scroll Lock alone", VK_SCROLL, false, plain, nothing},
    {"Caps Lock alone", VK_CAPITAL, false, plain, nothing},
    {"Shift alone", VK_SHIFT, false, shift, nothing},
    {"Ctrl alone", VK_CONTROL, false, ctrl, nothing},
    {"Alt alone", VK_MENU, false, alt, nothing},
    {"Windows key", VK_LWIN, true, plain, nothing},
    {"Alt+;", VK_OEM_1, false, alt, press(0, 0x27)},
    {"Alt+'", VK_OEM_7, false, alt, press(0, 0x28)},
    {"Alt+`", VK_OEM_3, false, alt, press(0, 0x29)},
    {"Alt+,", VK_OEM_COMMA, false, alt, press(0, 0x33)},
    {"Alt+.", VK_OEM_PERIOD, false, alt, press(0, 0x34)},
    {"Alt+/", VK_OEM_2, false, alt, press(0, 0x35)},
    {"; typed: WM_CHAR", VK_OEM_1, false, plain, nothing, typed},
    {"keypad * typed: WM_CHAR", VK_MULTIPLY, false, plain, nothing, typed},
    {"Ctrl+keypad *", VK_MULTIPLY, false, ctrl, press(0, 0x96)},
    {"Ctrl+keypad *, which types * too", VK_MULTIPLY, false, ctrl, press(0, 0x96), typed},
    {"Ctrl+keypad -, which types - too", VK_SUBTRACT, false, ctrl, press(0, 0x8E), typed},
    {"Ctrl+keypad 9, Num Lock on, which types 9 too", VK_NUMPAD9, false, ctrl_num_lock, press(0, 0x84), typed},
    {"Alt+keypad *, which types * too", VK_MULTIPLY, false, alt, press(0, 0x37), typed},
    {"Alt+keypad *", VK_MULTIPLY, false, alt, press(0, 0x37)},
    {"Ctrl+keypad -", VK_SUBTRACT, false, ctrl, press(0, 0x8E)},
    {"Alt+keypad -", VK_SUBTRACT, false, alt, press(0, 0x4A)},
    {"Ctrl+keypad +", VK_ADD, false, ctrl, press(0, 0x90)},
    {"Alt+keypad +", VK_ADD, false, alt, press(0, 0x4E)},
    {"Ctrl+keypad /", VK_DIVIDE, true, ctrl, press(0, 0x95)},
    {"Alt+keypad /", VK_DIVIDE, true, alt, press(0, 0xA4)},
    {"keypad 7, Num Lock on, typed: WM_CHAR", VK_NUMPAD7, false, num_lock, nothing, typed},
    {"keypad point, Num Lock on, typed: WM_CHAR", VK_DECIMAL, false, num_lock, nothing, typed},
    {"keypad 7, Num Lock on, with no WM_CHAR", VK_NUMPAD7, false, num_lock, press('7', 0x47)},
    // Shift with Num Lock off: the digit, as on a PC. With Num Lock on,
    // Windows gives the cursor key's code, whether it shows Shift held or not.
    {"Shift+keypad 0", VK_INSERT, false, shift, press('0', 0x52)},
    {"Shift+keypad 1", VK_END, false, shift, press('1', 0x4F)},
    {"Shift+keypad 2", VK_DOWN, false, shift, press('2', 0x50)},
    {"Shift+keypad 3", VK_NEXT, false, shift, press('3', 0x51)},
    {"Shift+keypad 4", VK_LEFT, false, shift, press('4', 0x4B)},
    {"Shift+keypad 5", VK_CLEAR, false, shift, press('5', 0x4C)},
    {"Shift+keypad 6", VK_RIGHT, false, shift, press('6', 0x4D)},
    {"Shift+keypad 7", VK_HOME, false, shift, press('7', 0x47)},
    {"Shift+keypad 8", VK_UP, false, shift, press('8', 0x48)},
    {"Shift+keypad 9", VK_PRIOR, false, shift, press('9', 0x49)},
    {"Shift+keypad point", VK_DELETE, false, shift, press('.', 0x53)},
    {"Shift+keypad 7 as a layout types it", VK_HOME, false, shift, nothing, typed},
    {"Shift+keypad 7, Num Lock on", VK_HOME, false, shift_num_lock, press(0, 0x47)},
    {"Shift+keypad 7, Num Lock on, Shift let go", VK_HOME, false, num_lock, press(0, 0x47)},
    {"Shift+grey Home stays Home", VK_HOME, true, shift, press(0xE0, 0x47)},
    {"Ctrl+Shift+keypad 7", VK_HOME, false, {true, true, false}, press(0, 0x77)},
    {"Ctrl+keypad 7, Num Lock on", VK_NUMPAD7, false, ctrl, press(0, 0x77)},
    {"Ctrl+keypad point, Num Lock on", VK_DECIMAL, false, ctrl, press(0, 0x93)},
    {"keypad 5, Num Lock off", VK_CLEAR, false, plain, press(0, 0x4C)},
    {"Alt+keypad 7, Num Lock on, enters codes", VK_NUMPAD7, false, alt, nothing},
};

// Uses EXPECT and the row's name, so one wrong row is reported by name and the rows after it still
// run.
TEST(window_key_table, each_key_with_each_modifier) {
    for (const key_case& c : key_cases)
        EXPECT_EQ(describe(action_for_key(c.virtual_key, c.extended, c.held, c.types_text)),
                  describe(c.expected))
            << c.name;
}

// The rule behind the typed rows above. Ctrl or Alt alone leaves the key-down in charge, even if
// TranslateMessage makes a character; both together may be AltGr typing a letter, so there the
// character wins.
TEST(window_key_table, the_character_decides_only_without_ctrl_and_alt_or_with_both) {
    EXPECT_TRUE(screen_runtime::win32::character_decides(plain, true));
    EXPECT_TRUE(screen_runtime::win32::character_decides(shift, true));
    EXPECT_TRUE(screen_runtime::win32::character_decides(right_alt, true));
    EXPECT_FALSE(screen_runtime::win32::character_decides(ctrl, true));
    EXPECT_FALSE(screen_runtime::win32::character_decides(alt, true));
    // With no character made there is nothing to wait for: the key-down decides for each of these
    // states, Ctrl+Alt included.
    for (const modifiers held : {plain, shift, ctrl, alt, right_alt})
        EXPECT_FALSE(screen_runtime::win32::character_decides(held, false));
}

// Both keys of a pair send the same virtual key and the same scan code, so the extended flag is
// all that separates them. Losing it would turn grey Home, E0 47, into keypad Home, 00 47.
TEST(window_key_map, the_extended_flag_tells_grey_keys_from_their_keypad_twins) {
    // VK_CLEAR is not in this list: it is the keypad's 5 with Num Lock off, which has no grey
    // twin.
    for (const unsigned virtual_key : {VK_HOME, VK_UP, VK_PRIOR, VK_LEFT, VK_RIGHT, VK_END, VK_DOWN,
                                       VK_NEXT, VK_INSERT, VK_DELETE}) {
        const std::optional<pc_key> grey = pc_key_for(virtual_key, true);
        const std::optional<pc_key> keypad = pc_key_for(virtual_key, false);
        // An ASSERT, not an EXPECT: the lines below dereference both optionals, which must not
        // happen when one is empty.
        ASSERT_TRUE(grey && keypad) << virtual_key;
        EXPECT_EQ(screen_runtime::kind_of(*grey), screen_runtime::pc_key_kind::fixed) << virtual_key;
        EXPECT_EQ(screen_runtime::kind_of(*keypad), screen_runtime::pc_key_kind::keypad) << virtual_key;
        EXPECT_EQ(screen_runtime::scan_code_of(*grey), screen_runtime::scan_code_of(*keypad)) << virtual_key;
    }
    // Enter has the flag the other way round from the cursor keys: extended means the keypad's
    // key, not the main block's.
    EXPECT_EQ(pc_key_for(VK_RETURN, false), pc_key::enter);
    EXPECT_EQ(pc_key_for(VK_RETURN, true), pc_key::keypad_enter);
    EXPECT_EQ(pc_key_for('A', false), pc_key::a);
    // A letter has no twin, so the flag does not change the result here.
    EXPECT_EQ(pc_key_for('Z', true), pc_key::z);
}

TEST(window_key_map, every_key_of_the_main_block_and_the_keypad_has_its_pc_key) {
    // All these are looked up without the extended flag. VK_CLEAR and VK_NUMPAD5 are one physical
    // key, with Num Lock off and on, so both give keypad_5.
    const std::pair<unsigned, pc_key> rows[] = {
        {VK_OEM_1, pc_key::semicolon},      {VK_OEM_7, pc_key::apostrophe},
        {VK_OEM_3, pc_key::grave},          {VK_OEM_COMMA, pc_key::comma},
        {VK_OEM_PERIOD, pc_key::period},    {VK_OEM_2, pc_key::slash},
        {VK_OEM_102, pc_key::extra_backslash}, {VK_MULTIPLY, pc_key::keypad_multiply},
        {VK_SUBTRACT, pc_key::keypad_minus}, {VK_ADD, pc_key::keypad_plus},
        {VK_CLEAR, pc_key::keypad_5},       {VK_NUMPAD0, pc_key::keypad_0},
        {VK_NUMPAD5, pc_key::keypad_5},     {VK_NUMPAD9, pc_key::keypad_9},
        {VK_DECIMAL, pc_key::keypad_period},
    };
    for (const auto& [virtual_key, key] : rows)
        EXPECT_EQ(pc_key_for(virtual_key, false), key) << virtual_key;
    // Kept out of the table because Windows marks the keypad's slash as extended, while the loop
    // above passes false for every row.
    EXPECT_EQ(pc_key_for(VK_DIVIDE, true), pc_key::keypad_divide);
}

// The character is a char32_t, so that one outside the BMP is a single value here and not a
// surrogate pair. The scan code is narrowed to a byte at the call.
struct character_case {
    const char* name;
    char32_t character;
    int scan_code;
    key_action expected;
};

// The character is translated and the scan code passes through as given: U+00E9 with 0x03 becomes
// 82 03. Control characters give nothing because their key-down has already queued the entry, as
// Ctrl+A does with 01 1E; taking both would double the key. Characters with no place in code page
// 437, such as the euro sign, give nothing either.
const character_case character_cases[] = {
    {"letter", U'a', 0x1E, press('a', 0x1E)},
    {"capital", U'A', 0x1E, press('A', 0x1E)},
    {"digit", U'1', 0x02, press('1', 0x02)},
    {"space", U' ', 0x39, press(' ', 0x39)},
    {"tilde", U'~', 0x29, press('~', 0x29)},
    {"code page 437 letter", U'\u00e9', 0x03, press(0x82, 0x03)},
    {"box drawing", U'\u2550', 0, press(0xCD, 0)},
    {"no-break space", U'\u00a0', 0x39, press(0xFF, 0x39)},
    {"Enter's control character: key-down did it", U'\r', 0x1C, nothing},
    {"Ctrl+A's control character", U'\x01', 0x1E, nothing},
    {"Ctrl+Backspace's DEL", U'\x7f', 0x0E, nothing},
    {"not on the screen", U'\u20ac', 0x12, nothing},
    {"outside the BMP", U'\U0001F600', 0, nothing},
};

TEST(window_key_table, typed_characters_become_code_page_437) {
    for (const character_case& c : character_cases)
        EXPECT_EQ(describe(action_for_character(c.character, static_cast<std::uint8_t>(c.scan_code))),
                  describe(c.expected))
            << c.name;
}

// ---- The window's key messages, translated as the message loop does ----

// Callbacks are CALLBACK functions: 32-bit Windows calls them stdcall.
BOOL CALLBACK keep_front_end_window(HWND window, LPARAM out) {
    // A longer class name would be cut to fit and so could not match.
    wchar_t name[64];
    if (GetClassNameW(window, name, 64) && std::wstring(name) == L"QuarneloTextScreen") {
        *reinterpret_cast<HWND*>(out) = window;
        // FALSE ends the enumeration at the first match. If no window matches, the caller's handle
        // keeps the value it had, which is how SetUp notices.
        return FALSE;
    }
    return TRUE;
}

// Runs each case against a real window owned by the test's own thread: messages are posted to it,
// pumped as a message loop would, and the outcome is read from the core's key queue. The keyboard
// state belongs to the thread as well, so it is saved before a test and put back after it.
class window_keys : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first: TearDown runs even when SetUp skips or fails, and would otherwise write
        // an all-zero state back.
        GetKeyboardState(saved_);
        screen_runtime::detail::reset_runtime(&front_);
        // start returns the reason it failed, or an empty string. Without a desktop the test is
        // skipped rather than failed.
        if (const std::string why = front_.start(screen_runtime::the_host()); !why.empty())
            GTEST_SKIP() << "no desktop for a window here: " << why;
        // Searches this thread's windows only, so the window of a test running beside this one
        // cannot be picked up.
        EnumThreadWindows(GetCurrentThreadId(), keep_front_end_window, reinterpret_cast<LPARAM>(&window_));
        ASSERT_NE(window_, nullptr);
        pump(nullptr);  // what opening the window queued
        // Emptied after the pump, since handling the waiting messages may itself queue keys. Each
        // press below expects to find only its own entries.
        while (screen_runtime::detail::take_key()) {
        }
    }
    void TearDown() override {
        // Undoes SetUp while front_ still exists: the front end is stopped first, then the runtime
        // is given no front end, before the member is destroyed.
        SetKeyboardState(saved_);
        front_.stop();
        screen_runtime::detail::reset_runtime(nullptr);
    }

    // Every message waiting, as the front end's loop handles them; counts
    // the character messages TranslateMessage made.
    void pump(int* characters) {
        MSG message;
        // Runs until the queue is empty, so a character message posted during one round is handled
        // in a later one.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            MSG made;
            // TranslateMessage posts its character to this same queue, so it can be seen here
            // before the key-down is dispatched. PM_NOREMOVE leaves it there for the loop to
            // deliver. WM_SYSCHAR is what a key pressed with Alt makes.
            if (characters && (PeekMessageW(&made, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE) ||
                               PeekMessageW(&made, nullptr, WM_SYSCHAR, WM_SYSCHAR, PM_NOREMOVE)))
                ++*characters;
            DispatchMessageW(&message);
        }
    }

    // A key pressed with these keys held and locks on, as the keyboard
    // would deliver it: its key-down, TranslateMessage, its key-up.
    std::vector<std::string> press(unsigned virtual_key, int scan_code, bool extended,
                                   std::vector<int> held, bool num_lock, int* characters) {
        // One byte for each virtual key, all up at first, so nothing held in an earlier case leaks
        // into this one. The high bit, 0x80, means down; the low bit means a lock is on.
        BYTE state[256] = {};
        // Only the listed codes are set, which is why the cases name both VK_CONTROL and
        // VK_LCONTROL: neither implies the other here.
        for (const int key : held)
            state[key] = 0x80;
        state[VK_NUMLOCK] = num_lock ? 1 : 0;
        // Must precede the pump: posted messages do not change the key state themselves, and
        // TranslateMessage reads it to choose the character.
        SetKeyboardState(state);
        // Bits 0 to 15 hold the repeat count, 16 to 23 the scan code, and bit 24 the extended
        // flag. The keypad's slash, 0x35 and extended, gives 0x01350001.
        const LPARAM lparam = static_cast<LPARAM>(1 | (scan_code << 16) | (extended ? 1 << 24 : 0));
        const bool alt = state[VK_MENU] != 0;
        // Windows sends the WM_SYSKEY messages for Alt without Ctrl; with both held, a key arrives
        // as a plain WM_KEYDOWN.
        const bool system = alt && !state[VK_CONTROL];
        // Bit 29 says that Alt is down; it is set for Ctrl+Alt too. The pump that follows handles
        // the key-down and its character before the key-up is posted.
        PostMessageW(window_, system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtual_key, lparam | (alt ? 1 << 29 : 0));
        pump(characters);
        // Bits 30 and 31 mark a key that was down and is now being released.
        PostMessageW(window_, system ? WM_SYSKEYUP : WM_KEYUP, virtual_key,
                     lparam | (alt ? 1 << 29 : 0) | (1u << 30) | (1u << 31));
        pump(nullptr);
        std::vector<std::string> entries;
        // Takes everything queued, not just the first entry: a key queued by both its key-down and
        // its WM_CHAR shows up as two strings and fails the comparison.
        while (const auto entry = screen_runtime::detail::take_key()) {
            char text[8];
            // Two hex bytes and a space, so a typed a reads "61 1E"; with the terminating null
            // that is six of the eight places.
            std::snprintf(text, sizeof text, "%02X %02X", entry->character, entry->scan_code);
            entries.push_back(text);
        }
        return entries;
    }

    BYTE saved_[256] = {};
    screen_runtime::win32::frontend front_;
    HWND window_ = nullptr;
};

// Checks that the key-down and WM_CHAR halves fit together. For a plain a the key-down stays
// silent and the character queues 61 1E; for Ctrl+A the key-down queues 01 1E and the control
// character is dropped. If both halves acted, or neither, the list would differ from the single
// expected entry.
TEST_F(window_keys, each_press_queues_one_entry_whatever_characters_it_makes) {
    const struct {
        const char* name;
        unsigned virtual_key;
        int scan_code;
        bool extended;
        std::vector<int> held;
        bool num_lock;
        std::vector<std::string> expected;
        // False only means that the case does not depend on a character; it does not check that
        // none was made.
        bool makes_a_character;  // TranslateMessage makes one: the case shows the pairing
    } cases[] = {
        {"Ctrl+keypad *", VK_MULTIPLY, 0x37, false, {VK_CONTROL, VK_LCONTROL}, false, {"00 96"}, true},
        {"Ctrl+keypad -", VK_SUBTRACT, 0x4A, false, {VK_CONTROL, VK_LCONTROL}, false, {"00 8E"}, true},
        {"Ctrl+keypad +", VK_ADD, 0x4E, false, {VK_CONTROL, VK_LCONTROL}, false, {"00 90"}, true},
        {"Ctrl+keypad /", VK_DIVIDE, 0x35, true, {VK_CONTROL, VK_LCONTROL}, false, {"00 95"}, true},
        {"Ctrl+keypad 9", VK_NUMPAD9, 0x49, false, {VK_CONTROL, VK_LCONTROL}, true, {"00 84"}, true},
        {"Ctrl+keypad 1", VK_NUMPAD1, 0x4F, false, {VK_CONTROL, VK_LCONTROL}, true, {"00 75"}, true},
        {"Ctrl+keypad 0", VK_NUMPAD0, 0x52, false, {VK_CONTROL, VK_LCONTROL}, true, {"00 92"}, true},
        {"Ctrl+keypad point", VK_DECIMAL, 0x53, false, {VK_CONTROL, VK_LCONTROL}, true, {"00 93"}, true},
        {"Ctrl+A", 'A', 0x1E, false, {VK_CONTROL, VK_LCONTROL}, false, {"01 1E"}, true},
        {"keypad 7, Num Lock on", VK_NUMPAD7, 0x47, false, {}, true, {"37 47"}, true},
        {"keypad *", VK_MULTIPLY, 0x37, false, {}, false, {"2A 37"}, true},
        {"a", 'A', 0x1E, false, {}, false, {"61 1E"}, true},
        {"Shift+keypad 7, Num Lock off", VK_HOME, 0x47, false, {VK_SHIFT, VK_LSHIFT}, false, {"37 47"}, false},
        {"Shift+keypad point, Num Lock off", VK_DELETE, 0x53, false, {VK_SHIFT, VK_LSHIFT}, false, {"2E 53"}, false},
        {"Shift+keypad 7, Num Lock on", VK_HOME, 0x47, false, {VK_SHIFT, VK_LSHIFT}, true, {"00 47"}, false},
        {"Ctrl+Alt+A", 'A', 0x1E, false, {VK_CONTROL, VK_LCONTROL, VK_MENU, VK_LMENU}, false, {"00 1E"}, false},
        {"Alt+A", 'A', 0x1E, false, {VK_MENU, VK_LMENU}, false, {"00 1E"}, true},
    };
    for (const auto& c : cases) {
        // Starts at zero for each case, because pump only ever adds to it.
        int characters = 0;
        EXPECT_EQ(press(c.virtual_key, c.scan_code, c.extended, c.held, c.num_lock, &characters), c.expected)
            << c.name;
        if (c.makes_a_character) {
            // Without a character, a case such as Ctrl+keypad * would pass even if a stray 2A 37
            // could follow its 00 96, so the pairing has to be seen to happen.
            EXPECT_GT(characters, 0) << c.name << ": TranslateMessage made no character, the case shows nothing";
        }
    }
}

}  // namespace
