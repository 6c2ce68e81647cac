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

// Checks the step from terminal input to key-queue entries, layer by layer. Single characters go
// through translate_character, curses codes through key_translator, and whole batches through
// decode_batch, which joins Escape prefixes and keypad sequences. The fixture at the end puts real
// curses in front: bytes written to a pipe come back from get_wch as a batch and take the same
// decode_batch path. The tests are tables of input and expected entry, where no_action, a default
// key_action, stands for input that queues nothing.
constexpr key_action no_action{};

std::string show(const key_action& a) {
    char text[48];
    std::snprintf(text, sizeof text, "{what %d, %02X %02X}", a.what, a.character, a.scan_code);
    return text;
}

// The character is a 32-bit code point, not a byte, so that a row can hold one outside the code
// page, such as U+20AC.
struct typed_case {
    std::uint32_t character;
    key_action expected;
};

TEST(terminal_keys, typed_characters_give_their_pc_entries) {
    // The control codes 8, 9, 13 and 27 count as the keys Backspace, Tab, Enter and Escape, not as
    // Ctrl with a letter. The others here are Ctrl combinations: 1 keeps its character and takes
    // the scan code of A, 0x1E, and 10 is Ctrl+J (0A 24), not Enter (0D 1C). 127 and 8 must give
    // the same Backspace entry.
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

// One curses key code with the two results expected for it: on its own, and with Alt held.
struct code_case {
    int code;
    key_action plain, alt;
};

TEST(terminal_keys, decoded_key_codes_give_pc_extended_entries) {
    // The character half of the separate cursor keys' entries. With Alt it becomes 0 and the scan
    // code rises by 0x50, so Home goes from E0 47 to 00 97.
    const std::uint8_t g = 0xE0;
    // Function key numbers run in blocks of twelve per modifier: KEY_F(13) is Shift+F1 (scan
    // 0x54), KEY_F(25) Ctrl+F1 (0x5E) and KEY_F(60) Alt+F12 (0x8C). Alt outranks the other
    // modifiers, so with it both KEY_F(13) and KEY_F(25) give Alt+F1's 0x68.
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
        {KEY_BEG, press_of(0, 0x4C), no_action},
        {KEY_ENTER, press_of(0x0D, 0xE0), press_of(0, 0xA6)},
        {KEY_RESIZE, no_action, no_action},  // no key: decode_batch reports it
        {KEY_MOUSE, no_action, no_action},
    };
    // Nothing is bound to this translator, so the answers come from its fixed table alone.
    const key_translator translator;
    for (const code_case& c : cases) {
        const terminal_input input{true, static_cast<std::uint32_t>(c.code)};
        EXPECT_EQ(translator.translate(input, false), c.plain) << "code " << c.code;
        EXPECT_EQ(translator.translate(input, true), c.alt) << "Alt, code " << c.code;
    }
}

TEST(terminal_keys, codes_bound_at_run_time_translate_before_fixed_ones) {
    key_translator translator;
    // Code 600 is known only through this binding, while its neighbour 601 stays unbound and must
    // give nothing. KEY_A1 also has a fixed entry, 00 47, so getting 37 47 below proves that the
    // binding is looked up first.
    translator.bind(600, press_of(0xE0, 0x8D), press_of(0, 0x98));
    translator.bind(KEY_A1, press_of(0x37, 0x47), press_of(0, 0x97));  // xterm's ka1 is ESC O w
    EXPECT_EQ(translator.translate({true, 600}, false), press_of(0xE0, 0x8D));
    EXPECT_EQ(translator.translate({true, 600}, true), press_of(0, 0x98));
    EXPECT_EQ(translator.translate({true, 601}, false), no_action);
    EXPECT_EQ(translator.translate({true, KEY_A1}, false), press_of(0x37, 0x47));
}

// The flag tells a character from a curses key code. The two number ranges overlap, so the number
// alone would not say which is meant.
terminal_input ch(std::uint32_t c) { return {false, c}; }
terminal_input code(int c) { return {true, static_cast<std::uint32_t>(c)}; }

struct batch_case {
    const char* what;
    std::vector<terminal_input> batch;
    std::vector<key_action> expected;
};

TEST(terminal_keys, escape_followed_by_input_is_alt_and_unknown_sequences_type_nothing) {
    // What follows Escape in the same batch decides its meaning. With nothing after it, it is the
    // Escape key; before a key, it is Alt. "ESC [" at the end of the batch is Alt+[, but with more
    // behind it a sequence starts: in "[1;9Z" the final Z ends it, so all of that is dropped and
    // the next character, a, still types.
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
        // Alt counts before Ctrl, as on a PC.
        {"Ctrl+Alt+A is Alt+A", {ch(27), ch(1)}, {press_of(0, 0x1E)}},
        {"Ctrl+Alt+Z is Alt+Z", {ch(27), ch(26)}, {press_of(0, 0x2C)}},
        {"Ctrl+Alt+] is Alt+]", {ch(27), ch(29)}, {press_of(0, 0x1B)}},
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
        // One translator serves all the rows, and each batch is complete in itself: no Escape
        // carries over from one row to the next.
        const decoded_input decoded = decode_batch(c.batch, translator);
        EXPECT_EQ(decoded.keys, c.expected) << c.what;
        EXPECT_FALSE(decoded.resized) << c.what;
    }
}

// The application keypad's sequences, as tmux and screen send them and
// curses hands them on undecoded: the keypad typing with Num Lock on.
std::vector<terminal_input> ss3(const std::string& rest, bool alt = false) {
    std::vector<terminal_input> batch{ch(27)};
    // Alt puts a second Escape in front, so Alt+keypad 7 is ESC ESC O w.
    if (alt)
        batch.push_back(ch(27));
    batch.push_back(ch('O'));
    for (const char c : rest)
        batch.push_back(ch(static_cast<unsigned char>(c)));
    return batch;
}

TEST(terminal_keys, application_keypad_sequences_are_the_pc_keypad_typing) {
    // The parameter is one more than the sum of the modifiers, where Shift is 1, Alt 2 and Ctrl 4:
    // "5w" is Ctrl+keypad 7 (00 77) and "3w" Alt+keypad 7 (00 97). An Escape in front outranks the
    // parameter, so "5w" then gives 00 97 as well. Alt+keypad 5 has no entry.
    const struct {
        const char* rest;  // after ESC O
        key_action plain, alt;
    } cases[] = {
        {"p", press_of('0', 0x52), press_of(0, 0xA2)}, {"q", press_of('1', 0x4F), press_of(0, 0x9F)},
        {"r", press_of('2', 0x50), press_of(0, 0xA0)}, {"s", press_of('3', 0x51), press_of(0, 0xA1)},
        {"t", press_of('4', 0x4B), press_of(0, 0x9B)}, {"u", press_of('5', 0x4C), no_action},
        {"v", press_of('6', 0x4D), press_of(0, 0x9D)}, {"w", press_of('7', 0x47), press_of(0, 0x97)},
        {"x", press_of('8', 0x48), press_of(0, 0x98)}, {"y", press_of('9', 0x49), press_of(0, 0x99)},
        {"n", press_of('.', 0x53), press_of(0, 0xA3)}, {"M", press_of(0x0D, 0xE0), press_of(0, 0xA6)},
        {"j", press_of('*', 0x37), press_of(0, 0x37)}, {"k", press_of('+', 0x4E), press_of(0, 0x4E)},
        {"m", press_of('-', 0x4A), press_of(0, 0x4A)}, {"o", press_of('/', 0xE0), press_of(0, 0xA4)},
        {"l", press_of(',', 0x33), press_of(0, 0x33)}, {"X", press_of('=', 0x0D), press_of(0, 0x83)},
        // xterm's modifier parameter: Shift turns the digits into cursor keys, Ctrl and Alt as on a PC.
        {"2w", press_of(0, 0x47), press_of(0, 0x97)},  {"5w", press_of(0, 0x77), press_of(0, 0x97)},
        {"5j", press_of(0, 0x96), press_of(0, 0x37)},  {"3w", press_of(0, 0x97), press_of(0, 0x97)},
        {"5M", press_of(0x0A, 0xE0), press_of(0, 0xA6)}, {"2j", press_of('*', 0x37), press_of(0, 0x37)},
        // Not the keypad: types nothing, parameters and all.
        {"z", no_action, no_action},                   {"5z", no_action, no_action},
    };
    const key_translator translator;
    for (const auto& c : cases) {
        const decoded_input plain = decode_batch(ss3(c.rest), translator);
        // decode_batch leaves out input without an entry, so no_action in the table means an empty
        // list, not a list holding an empty action.
        EXPECT_EQ(plain.keys, c.plain == no_action ? std::vector<key_action>{} : std::vector{c.plain})
            << "ESC O " << c.rest;
        const decoded_input alt = decode_batch(ss3(c.rest, true), translator);
        EXPECT_EQ(alt.keys, c.alt == no_action ? std::vector<key_action>{} : std::vector{c.alt})
            << "ESC ESC O " << c.rest;
    }
    // Keys before and after stay what they are.
    std::vector<terminal_input> batch{ch('a')};
    // The sequence must take exactly its own three inputs: one too few would type a stray w, one
    // too many would swallow the b.
    for (const terminal_input& input : ss3("w"))
        batch.push_back(input);
    batch.push_back(ch('b'));
    EXPECT_EQ(decode_batch(batch, translator).keys,
              (std::vector<key_action>{press_of(0x61, 0x1E), press_of('7', 0x47), press_of(0x62, 0x30)}));
}

TEST(terminal_keys, a_resize_in_the_batch_is_reported_beside_the_keys) {
    const key_translator translator;
    // The Escape pairs with the resize code right after it, so it yields no entry of its own and
    // does not turn the b into Alt+b (00 30).
    const decoded_input decoded = decode_batch(
        std::vector<terminal_input>{ch('a'), code(KEY_RESIZE), ch(27), code(KEY_RESIZE), ch('b')}, translator);
    EXPECT_TRUE(decoded.resized);
    EXPECT_EQ(decoded.keys, (std::vector<key_action>{press_of(0x61, 0x1E), press_of(0x62, 0x30)}));
}

// The real decoder: curses reading escape sequences from a pipe with a
// terminal's description (xterm's unless a test names another), then the
// tables above.
class curses_decoding : public ::testing::Test {
protected:
    void SetUp() override { open_terminal("xterm-256color"); }
    // Expects the fixture to be closed, since it overwrites the handles. It returns void because
    // the ASSERT macros need that. A failed one leaves only this function, so a caller in a test
    // body has to check HasFatalFailure itself.
    void open_terminal(const char* name) {
        // Typed text arrives as UTF-8, as in the terminals the front end runs in.
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
        ASSERT_EQ(pipe(input_), 0);
        // From here the stream owns the pipe's read end. The write end stays a plain descriptor
        // for feed.
        in_ = fdopen(input_[0], "r");
        out_ = std::tmpfile();  // what curses draws goes nowhere
        ASSERT_NE(out_, nullptr);
        // newterm reports an unknown terminal by returning null, where initscr would end the whole
        // test program. It also takes the streams to use in place of stdin and stdout.
        screen_ = newterm(name, out_, in_);
        ASSERT_NE(screen_, nullptr) << "no " << name << " terminfo entry (package ncurses-base or ncurses-term)";
        raw();
        noecho();
        // Keeps a carriage return as 13. Turned into 10, Enter would be decoded as Ctrl+J.
        nonl();
        keypad(stdscr, TRUE);
        // Makes get_wch return ERR once the pipe is empty, which ends the loop in feed. Without it
        // the read would block, as the write end stays open.
        nodelay(stdscr, TRUE);
        // Milliseconds curses waits for the rest of a sequence after an Escape. The ncurses
        // default of a second would slow the tests.
        set_escdelay(25);
        // Comes after newterm and is repeated for each terminal, because the codes ncurses gives
        // to extended keys depend on the loaded description.
        bind_terminal_keys(translator_);
    }
    void TearDown() override { close_terminal(); }
    // Also runs after an open that stopped halfway, and twice in the test that changes terminals,
    // so each handle is checked here and reset below. Curses goes first because endwin still
    // writes to out_.
    void close_terminal() {
        if (screen_) {
            endwin();
            delscreen(screen_);
        }
        if (in_)
            std::fclose(in_);
        if (out_)
            std::fclose(out_);
        // Only the write end is closed by hand: fclose on in_ has already closed the read end.
        if (input_[1] >= 0)
            close(input_[1]);
        screen_ = nullptr;
        in_ = out_ = nullptr;
        input_[0] = input_[1] = -1;
        // Drops the old terminal's bindings, so that they cannot answer for codes of the next one.
        translator_ = key_translator{};
        std::setlocale(LC_CTYPE, "C");
    }

    // Writes the whole input before the first read, so curses finds a sequence complete, then
    // drains the pipe into one batch. Leftovers would otherwise turn up in the next call.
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
    // "\x1b[1;3B" carries Alt as a parameter and "\x1bq" as a prefix, yet both must end as plain
    // Alt entries. The two bytes of "\xc3\xa9" must arrive as one character, which depends on the
    // UTF-8 locale.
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
        // Fatal, because got[0] below needs an entry. The count also catches a sequence that falls
        // apart into several keys.
        ASSERT_EQ(got.size(), 1u) << "sequence ESC" << (c.bytes + 1);
        EXPECT_EQ(got[0], c.expected) << "sequence ESC" << (c.bytes + 1) << " gave " << show(got[0]);
    }
}

// What tmux sends for the keypad in keypad mode, read with each terminal
// description a pane may have: xterm's names some of the sequences (ka1 is
// ESC O w), tmux's and screen's none, and all give the same entries.
TEST_F(curses_decoding, keypad_sequences_give_the_same_entries_under_every_terminal) {
    // ESC O w takes two paths to one entry: where the description names it, curses returns KEY_A1
    // and the translator's binding answers; elsewhere ESC, O and w arrive as characters and
    // decode_batch joins them.
    const struct {
        const char* bytes;
        key_action expected;
    } cases[] = {
        {"\x1bOp", press_of('0', 0x52)},  {"\x1bOq", press_of('1', 0x4F)}, {"\x1bOr", press_of('2', 0x50)},
        {"\x1bOs", press_of('3', 0x51)},  {"\x1bOt", press_of('4', 0x4B)}, {"\x1bOu", press_of('5', 0x4C)},
        {"\x1bOv", press_of('6', 0x4D)},  {"\x1bOw", press_of('7', 0x47)}, {"\x1bOx", press_of('8', 0x48)},
        {"\x1bOy", press_of('9', 0x49)},  {"\x1bOn", press_of('.', 0x53)}, {"\x1bOM", press_of(0x0D, 0xE0)},
        {"\x1bOj", press_of('*', 0x37)},  {"\x1bOk", press_of('+', 0x4E)}, {"\x1bOm", press_of('-', 0x4A)},
        {"\x1bOo", press_of('/', 0xE0)},  {"\x1b\x1bOw", press_of(0, 0x97)},  // tmux's Alt+keypad 7
        {"\x1b\x1bOM", press_of(0, 0xA6)}, {"\x1bO5j", press_of(0, 0x96)},  // xterm's Ctrl+keypad *
        {"\x1bOA", press_of(0xE0, 0x48)},  // and the cursor keys stay theirs
    };
    for (const char* terminal : {"xterm-256color", "tmux-256color", "screen"}) {
        SCOPED_TRACE(terminal);
        // SetUp has already opened xterm's description, so even the first round must close before
        // it opens.
        close_terminal();
        open_terminal(terminal);
        // Stops before feed would read from a screen that was never made.
        if (HasFatalFailure())
            return;
        for (const auto& c : cases) {
            const std::vector<key_action> got = feed(c.bytes);
            ASSERT_EQ(got.size(), 1u) << "sequence ESC" << (c.bytes + 1);
            EXPECT_EQ(got[0], c.expected) << "sequence ESC" << (c.bytes + 1) << " gave " << show(got[0]);
        }
    }
}

}  // namespace
