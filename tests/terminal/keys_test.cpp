// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal input to key-queue entries: typed characters, the codes curses
// decodes, Escape-prefixed Alt keys, and real escape sequences through curses.
// What each PC key queues is the core's table (tests/unit/pc_keyboard_test.cpp);
// here, which PC key and modifier each input is.
#include <gtest/gtest.h>

#include <curses.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "screen_runtime/terminal/keys.hpp"

namespace {

using namespace screen_runtime::terminal;
using screen_runtime::close_action;
using screen_runtime::key_action;
using screen_runtime::press_of;

constexpr key_action no_action{};

std::string show(const key_action& a) {
    char text[48];
    std::snprintf(text, sizeof text, "{what %d, %02X %02X}", a.what, a.character, a.scan_code);
    return text;
}

struct typed_case {
    std::uint32_t character;
    key_action expected;
};

TEST(terminal_keys, typed_characters_give_their_pc_entries) {
    const typed_case cases[] = {
        {'a', press_of(0x61, 0x1E)},  {'Z', press_of(0x5A, 0x2C)},  {'1', press_of(0x31, 0x02)},
        {' ', press_of(0x20, 0x39)},  {'~', press_of(0x7E, 0x29)},  {13, press_of(0x0D, 0x1C)},
        {27, press_of(0x1B, 0x01)},   {127, press_of(0x08, 0x0E)},  {8, press_of(0x08, 0x0E)},
        {9, press_of(0x09, 0x0F)},    {10, press_of(0x0A, 0x24)},   {1, press_of(0x01, 0x1E)},
        {26, press_of(0x1A, 0x2C)},   {0, press_of(0x00, 0x03)},    {29, press_of(0x1D, 0x1B)},
        {U'\u00e9', press_of(0x82, 0x00)},  // é is in the code page, on no US key
        {U'\u20ac', no_action},             // the euro sign is not in it at all
        {3, close_action},                  // Ctrl+C is Ctrl+Break
    };
    for (const typed_case& c : cases)
        EXPECT_EQ(translate_character(c.character), c.expected)
            << "character " << c.character << " gave " << show(translate_character(c.character));
}

struct code_case {
    int code;
    key_action plain, alt;
};

TEST(terminal_keys, decoded_key_codes_give_pc_extended_entries) {
    const std::uint8_t g = 0xE0;
    const code_case cases[] = {
        {KEY_F(1), press_of(0, 0x3B), press_of(0, 0x68)},    {KEY_F(10), press_of(0, 0x44), press_of(0, 0x71)},
        {KEY_F(11), press_of(0, 0x85), press_of(0, 0x8B)},   {KEY_F(12), press_of(0, 0x86), press_of(0, 0x8C)},
        {KEY_F(13), press_of(0, 0x54), press_of(0, 0x68)},   {KEY_F(25), press_of(0, 0x5E), press_of(0, 0x68)},
        {KEY_F(60), press_of(0, 0x8C), press_of(0, 0x8C)},   {KEY_HOME, press_of(g, 0x47), press_of(0, 0x97)},
        {KEY_UP, press_of(g, 0x48), press_of(0, 0x98)},      {KEY_PPAGE, press_of(g, 0x49), press_of(0, 0x99)},
        {KEY_LEFT, press_of(g, 0x4B), press_of(0, 0x9B)},    {KEY_RIGHT, press_of(g, 0x4D), press_of(0, 0x9D)},
        {KEY_END, press_of(g, 0x4F), press_of(0, 0x9F)},     {KEY_DOWN, press_of(g, 0x50), press_of(0, 0xA0)},
        {KEY_NPAGE, press_of(g, 0x51), press_of(0, 0xA1)},   {KEY_IC, press_of(g, 0x52), press_of(0, 0xA2)},
        {KEY_DC, press_of(g, 0x53), press_of(0, 0xA3)},      {KEY_SLEFT, press_of(g, 0x4B), press_of(0, 0x9B)},
        {KEY_BACKSPACE, press_of(0x08, 0x0E), press_of(0, 0x0E)},
        {KEY_BTAB, press_of(0, 0x0F), no_action},
        {KEY_B2, press_of(0, 0x4C), no_action},              {KEY_A1, press_of(0, 0x47), press_of(0, 0x97)},
        {KEY_ENTER, press_of(0x0D, 0xE0), press_of(0, 0xA6)},
        {KEY_RESIZE, no_action, no_action},  // no key: decode_batch reports it
        {KEY_MOUSE, no_action, no_action},
    };
    const key_translator translator;
    for (const code_case& c : cases) {
        const terminal_input input{true, static_cast<std::uint32_t>(c.code)};
        EXPECT_EQ(translator.translate(input, false), c.plain) << "code " << c.code;
        EXPECT_EQ(translator.translate(input, true), c.alt) << "Alt, code " << c.code;
    }
}

TEST(terminal_keys, codes_bound_at_run_time_translate_like_fixed_ones) {
    key_translator translator;
    translator.bind(600, press_of(0xE0, 0x8D));
    EXPECT_EQ(translator.translate({true, 600}, false), press_of(0xE0, 0x8D));
    EXPECT_EQ(translator.translate({true, 601}, false), no_action);
}

terminal_input ch(std::uint32_t c) { return {false, c}; }
terminal_input code(int c) { return {true, static_cast<std::uint32_t>(c)}; }

struct batch_case {
    const char* what;
    std::vector<terminal_input> batch;
    std::vector<key_action> expected;
};

TEST(terminal_keys, escape_followed_by_input_is_alt_and_unknown_sequences_type_nothing) {
    const batch_case cases[] = {
        {"Escape alone", {ch(27)}, {press_of(0x1B, 0x01)}},
        {"Alt+x", {ch(27), ch('x')}, {press_of(0, 0x2D)}},
        {"Alt+X", {ch(27), ch('X')}, {press_of(0, 0x2D)}},
        {"Alt+5", {ch(27), ch('5')}, {press_of(0, 0x7C)}},
        {"Alt+0", {ch(27), ch('0')}, {press_of(0, 0x81)}},
        {"Alt+Escape", {ch(27), ch(27)}, {press_of(0, 0x01)}},
        {"Alt+Enter", {ch(27), ch(13)}, {press_of(0, 0x1C)}},
        {"Alt+Up", {ch(27), code(KEY_UP)}, {press_of(0, 0x98)}},
        {"Alt+[", {ch(27), ch('[')}, {press_of(0, 0x1A)}},
        // Alt with a shifted character is Alt with its key: Alt's own entry.
        {"Alt+!", {ch(27), ch('!')}, {press_of(0, 0x78)}},
        {"Alt+_", {ch(27), ch('_')}, {press_of(0, 0x82)}},
        {"Alt+Space", {ch(27), ch(' ')}, {press_of(0x20, 0x39)}},
        {"Alt+Backspace as DEL", {ch(27), ch(127)}, {press_of(0, 0x0E)}},
        {"Alt+Tab", {ch(27), ch(9)}, {press_of(0, 0xA5)}},
        {"Alt+Ctrl+A keeps Ctrl's entry", {ch(27), ch(1)}, {press_of(0x01, 0x1E)}},
        {"Alt+é keeps its character", {ch(27), ch(U'\u00e9')}, {press_of(0x82, 0)}},
        {"Alt+Ctrl+C still closes", {ch(27), ch(3)}, {close_action}},
        {"keys around an Alt key", {ch('a'), ch(27), ch('b'), ch('c')},
         {press_of(0x61, 0x1E), press_of(0, 0x30), press_of(0x63, 0x2E)}},
        {"unknown CSI sequence", {ch(27), ch('['), ch('1'), ch(';'), ch('9'), ch('Z'), ch('a')},
         {press_of(0x61, 0x1E)}},
        {"unknown SS3 sequence", {ch(27), ch('O'), ch('z')}, {}},
        {"characters with no entry vanish", {ch(U'\u20ac'), ch('a')}, {press_of(0x61, 0x1E)}},
    };
    const key_translator translator;
    for (const batch_case& c : cases) {
        const decoded_input decoded = decode_batch(c.batch, translator);
        EXPECT_EQ(decoded.keys, c.expected) << c.what;
        EXPECT_FALSE(decoded.resized) << c.what;
    }
}

TEST(terminal_keys, a_resize_in_the_batch_is_reported_beside_the_keys) {
    const key_translator translator;
    const decoded_input decoded = decode_batch(
        std::vector<terminal_input>{ch('a'), code(KEY_RESIZE), ch(27), code(KEY_RESIZE), ch('b')}, translator);
    EXPECT_TRUE(decoded.resized);
    EXPECT_EQ(decoded.keys, (std::vector<key_action>{press_of(0x61, 0x1E), press_of(0x62, 0x30)}));
}

// The real decoder: curses reading escape sequences from a pipe with an
// xterm's terminal description, then the tables above.
class curses_decoding : public ::testing::Test {
protected:
    void SetUp() override {
        // Typed text arrives as UTF-8, as in the terminals the front end runs in.
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
        ASSERT_EQ(pipe(input_), 0);
        in_ = fdopen(input_[0], "r");
        out_ = std::fopen("/dev/null", "w");
        screen_ = newterm("xterm-256color", out_, in_);
        ASSERT_NE(screen_, nullptr) << "no xterm-256color terminfo entry (package ncurses-base)";
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        set_escdelay(25);
        bind_terminal_keys(translator_);
    }
    void TearDown() override {
        if (screen_) {
            endwin();
            delscreen(screen_);
        }
        if (in_)
            std::fclose(in_);
        if (out_)
            std::fclose(out_);
        close(input_[1]);
        std::setlocale(LC_CTYPE, "C");
    }

    std::vector<key_action> feed(const std::string& bytes) {
        EXPECT_EQ(write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        std::vector<terminal_input> batch;
        wint_t value = 0;
        for (int got; (got = get_wch(&value)) != ERR;)
            batch.push_back({got == KEY_CODE_YES, static_cast<std::uint32_t>(value)});
        return decode_batch(batch, translator_).keys;
    }

    int input_[2] = {-1, -1};
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
    key_translator translator_;
};

TEST_F(curses_decoding, xterm_sequences_become_pc_entries) {
    const std::uint8_t g = 0xE0;
    const struct {
        const char* bytes;
        key_action expected;
    } cases[] = {
        {"\x1bOP", press_of(0, 0x3B)},       {"\x1b[24~", press_of(0, 0x86)},
        {"\x1b[1;2P", press_of(0, 0x54)},    {"\x1bOA", press_of(g, 0x48)},
        {"\x1b[A", press_of(g, 0x48)},       {"\x1bOH", press_of(g, 0x47)},
        {"\x1b[5~", press_of(g, 0x49)},      {"\x1b[3~", press_of(g, 0x53)},
        {"\x1b[2~", press_of(g, 0x52)},      {"\x1b[1;5A", press_of(g, 0x8D)},
        {"\x1b[1;5D", press_of(g, 0x73)},    {"\x1b[1;3B", press_of(0, 0xA0)},
        {"\x1b[Z", press_of(0, 0x0F)},       {"\x1bq", press_of(0, 0x10)},
        {"\x7f", press_of(0x08, 0x0E)},      {"\r", press_of(0x0D, 0x1C)},
        {"\x03", close_action},              {"\xc3\xa9", press_of(0x82, 0)},
    };
    for (const auto& c : cases) {
        const std::vector<key_action> got = feed(c.bytes);
        ASSERT_EQ(got.size(), 1u) << "sequence ESC" << (c.bytes + 1);
        EXPECT_EQ(got[0], c.expected) << "sequence ESC" << (c.bytes + 1) << " gave " << show(got[0]);
    }
}

}  // namespace
