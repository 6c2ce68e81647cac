// SPDX-License-Identifier: GPL-2.0-or-later
// Small programs on the runtime, run in a real terminal (tmux): the picture
// cell by cell, blinking, resizing, key entries, failure and critical boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/paint_pattern.hpp"
#include "tests/terminal/pane_checks.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

// The string becomes a line of the sh script that tmux_session writes, so the shell splits it at
// the spaces into program, mode and option.
std::string probe(const std::string& mode) { return std::string(TERMINAL_PROBE) + " " + mode + " --terminal"; }

bool contains(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// The first cell of the painted page that looks wrong, or "".
std::string first_paint_mismatch(const std::string& captured) {
    // The grid must come from a capture with escapes, since colours are compared too. Cells run
    // row by row over 25 rows of 80: cell 165 is grid row 2, column 5, counted from 0, and is
    // reported as row 3, column 6.
    const pane_grid grid(captured);
    for (int cell = 0; cell < 2000; ++cell) {
        const auto [code, attribute] = pattern_cell(cell);
        if (attribute & 0x80)
            continue;  // blinking: see the blink test
        const std::string why = cell_mismatch(grid.at(cell / 80, cell % 80), code, attribute);
        if (!why.empty())
            return "row " + std::to_string(cell / 80 + 1) + " column " + std::to_string(cell % 80 + 1) +
                   " (code " + std::to_string(code) + ", attribute " + std::to_string(attribute) + "):" + why;
    }
    return {};
}

// The prompt's row is drawn cell by cell, and a frame may catch it half done:
// waits for the whole of it.
std::string wait_for_end_prompt(const tmux_session& session) {
    // At the deadline wait_for still returns its last capture, so the caller gets whatever row 25
    // holds and its comparison fails with that text.
    return pane_row(session.wait_for([](const std::string& s) { return pane_row(s, 25) == "Press any key to continue"; }),
                    25);
}

// The first key ends the program's own wait, the second the end prompt. Waiting for the prompt in
// between proves that one key was not taken for both. The terminal's modes are checked last, once
// the exit status shows that the program has gone; the pane's shell is still there to be asked.
void end_with_two_keys(const tmux_session& session) {
    session.send_keys({"x"});
    EXPECT_EQ(wait_for_end_prompt(session), "Press any key to continue") << session.diagnostics();
    session.send_keys({"x"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
    expect_terminal_restored(session);
}

TEST(terminal_picture, every_code_and_colour_shows_as_its_unicode_glyph_and_ansi_colour) {
    REQUIRE_TMUX();
    tmux_session session(probe("paint"));
    ASSERT_TRUE(session.started());
    const std::string screen =
        session.wait_for([](const std::string& s) { return first_paint_mismatch(s).empty(); }, true, 30s);
    // Compared again because the wait also ends at its deadline; the message then names the first
    // wrong cell.
    EXPECT_EQ(first_paint_mismatch(screen), "") << screen << session.diagnostics();
    end_with_two_keys(session);
}

TEST(terminal_picture, blinking_cells_alternate_between_shown_and_background) {
    REQUIRE_TMUX();
    tmux_session session(probe("paint"));
    ASSERT_TRUE(session.started());
    // Both flags outlive a single capture: each poll adds what it saw, so the two phases may come
    // from different pictures, in either order.
    bool seen_shown = false, seen_hidden = false;
    session.wait_for(
        [&](const std::string& s) {
            const pane_grid grid(s);
            for (int column = 0; column < blinking_cells; ++column) {
                // Grid rows count from 0, so 24 is the bottom row of the page.
                const pane_cell cell = grid.at(24, column);
                seen_shown = seen_shown || cell_mismatch(cell, 'B', blink_attribute, true).empty();
                seen_hidden = seen_hidden || cell_mismatch(cell, 'B', blink_attribute, false).empty();
            }
            return seen_shown && seen_hidden;
        },
        true, 30s);
    EXPECT_TRUE(seen_shown) << "the blinking cells never showed their glyph";
    EXPECT_TRUE(seen_hidden) << "the blinking cells never went blank\n" << session.diagnostics();
}

// The pane's rows as one line, runs of blanks as one space.
std::string joined_words(const std::string& screen) {
    // Lets a notice that was wrapped and indented be found as one sentence. Leading blanks vanish
    // because nothing precedes them, and a line break counts as a blank: "  needs a \n  terminal"
    // gives "needs a terminal". A single blank may remain at the end, so callers search the result
    // instead of comparing it whole.
    std::string words;
    for (const char c : screen) {
        const char shown = c == '\n' ? ' ' : c;
        if (shown != ' ' || (!words.empty() && words.back() != ' '))
            words += shown;
    }
    return words;
}

TEST(terminal_picture, a_too_small_terminal_gets_a_whole_notice_and_the_page_returns_when_it_grows) {
    REQUIRE_TMUX();
    tmux_session session(probe("paint"));
    ASSERT_TRUE(session.started());
    // The full page has to be up before the first resize, or its return at the end would prove
    // nothing.
    session.wait_for([](const std::string& s) { return first_paint_mismatch(s).empty(); }, true, 30s);
    struct size_case {
        int columns, rows;
    };
    // Narrower than the notice's lines, it is wrapped between words.
    for (const size_case size : {size_case{70, 20}, size_case{40, 10}, size_case{20, 8}}) {
        const std::string dimensions = std::to_string(size.columns) + "x" + std::to_string(size.rows);
        SCOPED_TRACE(dimensions);
        session.resize(size.columns, size.rows);
        // The notice names the current size, so one left over from the previous, larger size
        // cannot satisfy the wait.
        const std::string whole = "Quarnelo needs a terminal of at least 80x25 characters. This one is " +
                                  dimensions + ": enlarge it to continue.";
        // Captured without escapes, as colour sequences between the words would break the match.
        const std::string small = session.wait_for(
            [&](const std::string& s) { return contains(joined_words(s), whole); }, false, 30s);
        EXPECT_TRUE(contains(joined_words(small), whole)) << small << session.diagnostics();
    }
    // Exactly the smallest size the notice asks for, so this also checks that the limit itself is
    // accepted.
    session.resize(80, 25);
    const std::string again =
        session.wait_for([](const std::string& s) { return first_paint_mismatch(s).empty(); }, true, 30s);
    EXPECT_EQ(first_paint_mismatch(again), "") << again << session.diagnostics();
    end_with_two_keys(session);
}

// The keys go to tmux send-keys unchanged, so an option such as "-l" has to stand before its text.
// The last element is the key itself, which the failure messages print.
struct key_case {
    std::vector<std::string> keys;  // tmux key names; "-l" types the next text literally
    const char* entry;              // "character scan", in hex
};

TEST(terminal_keys_in_tmux, keys_pressed_in_the_terminal_reach_the_queue_as_pc_entries) {
    REQUIRE_TMUX();
    // Ctrl-C is left out because it ends the program, as the next test shows, and q because it is
    // the key that finishes this one. A key and its Ctrl form share the scan code and differ in
    // the character: "a" is 61 1E, Ctrl-A is 01 1E.
    const key_case cases[] = {
        {{"a"}, "61 1E"},      {{"Z"}, "5A 2C"},     {{"1"}, "31 02"},     {{"Space"}, "20 39"},
        {{"Enter"}, "0D 1C"},  {{"Escape"}, "1B 01"}, {{"BSpace"}, "08 0E"}, {{"Tab"}, "09 0F"},
        {{"BTab"}, "00 0F"},   {{"C-a"}, "01 1E"},   {{"C-z"}, "1A 2C"},   {{"C-s"}, "13 1F"},
        {{"F1"}, "00 3B"},     {{"F5"}, "00 3F"},    {{"F10"}, "00 44"},   {{"F11"}, "00 85"},
        {{"F12"}, "00 86"},    {{"S-F1"}, "00 54"},  {{"C-F2"}, "00 5F"},  {{"Home"}, "E0 47"},
        {{"Up"}, "E0 48"},     {{"PPage"}, "E0 49"}, {{"Left"}, "E0 4B"},  {{"Right"}, "E0 4D"},
        {{"End"}, "E0 4F"},    {{"Down"}, "E0 50"},  {{"NPage"}, "E0 51"}, {{"IC"}, "E0 52"},
        {{"DC"}, "E0 53"},     {{"C-Up"}, "E0 8D"},  {{"C-Right"}, "E0 74"}, {{"M-Left"}, "00 9B"},
        {{"M-x"}, "00 2D"},    {{"M-5"}, "00 7C"},   {{"-l", "\u00e9"}, "82 00"},
    };
    tmux_session session(probe("keys"));
    ASSERT_TRUE(session.started());
    session.wait_for_text("keys ready", 30s);
    int count = 0;
    for (const key_case& c : cases) {
        // One key at a time: an Escape and the next key sent together would be Alt.
        session.send_keys(c.keys);
        // The running number keeps an earlier key's line from being taken for this one's, and the
        // colon keeps "key 1: " from matching "key 10: ".
        const std::string expected = "key " + std::to_string(++count) + ": ";
        const std::string screen = session.wait_for_text(expected, 20s);
        const std::string row = pane_row(screen, 1);
        // A missing entry stops the test, since the numbers of all later keys would be off by one.
        // A wrong entry leaves the count intact, so the next check only records it and the loop
        // goes on.
        ASSERT_TRUE(row.starts_with(expected)) << "no entry for " << c.keys.back() << "; row 1: " << row << "\n" << session.diagnostics();
        EXPECT_EQ(row.substr(expected.size()), c.entry) << "key " << c.keys.back();
    }
    session.send_keys({"q"});
    session.wait_for_text("Press any key to continue", 20s);
    session.send_keys({"x"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
}

TEST(terminal_keys_in_tmux, ctrl_c_is_ctrl_break_and_ends_with_status_0) {
    REQUIRE_TMUX();
    tmux_session session(probe("keys"));
    ASSERT_TRUE(session.started());
    session.wait_for_text("keys ready", 30s);
    // No end prompt is awaited here, and no further key is sent. Had the interrupt signal killed
    // the program, the shell would report 130 instead of 0.
    session.send_keys({"C-c"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
    expect_terminal_restored(session);
}

}  // namespace
