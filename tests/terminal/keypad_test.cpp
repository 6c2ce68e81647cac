// SPDX-License-Identifier: GPL-2.0-or-later
// The numeric keypad in a real terminal. curses asks for keypad mode, so
// tmux sends the application keypad's sequences (ESC O w for keypad 7),
// which neither tmux's terminal description nor screen's names: each must
// still reach the queue as the PC's keypad key, and end the program's waits.
// With them, Ctrl+Alt+letter, which is Alt+letter on a PC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/pane_checks.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

class keypad_in_tmux : public ::testing::TestWithParam<const char*> {};

TEST_P(keypad_in_tmux, every_keypad_key_reaches_the_queue_and_ends_the_end_prompt) {
    REQUIRE_TMUX();
    const struct {
        const char* key;    // tmux's name
        const char* entry;  // "character scan", in hex: the keypad typing, as with Num Lock on
    } cases[] = {
        {"KP0", "30 52"},     {"KP1", "31 4F"}, {"KP2", "32 50"}, {"KP3", "33 51"}, {"KP4", "34 4B"},
        {"KP5", "35 4C"},     {"KP6", "36 4D"}, {"KP7", "37 47"}, {"KP8", "38 48"}, {"KP9", "39 49"},
        {"KP.", "2E 53"},     {"KP/", "2F E0"}, {"KP*", "2A 37"}, {"KP-", "2D 4A"}, {"KP+", "2B 4E"},
        {"KPEnter", "0D E0"}, {"M-KP7", "00 97"},  // Alt: no code entry in a terminal, Alt+Home's entry
        {"C-M-a", "00 1E"},                        // and Alt before Ctrl, as on a PC
    };
    const std::string term = GetParam();
    tmux_session session("TERM=" + term + " " + std::string(TERMINAL_PROBE) + " keys --terminal");
    ASSERT_TRUE(session.started());
    session.wait_for_text("keys ready", 30s);
    int count = 0;
    for (const auto& c : cases) {
        session.send_keys({c.key});
        const std::string expected = "key " + std::to_string(++count) + ": ";
        const std::string row = pane_row(session.wait_for_text(expected, 20s), 1);
        ASSERT_TRUE(row.starts_with(expected)) << "no entry for " << c.key << "; row 1: " << row << "\n"
                                               << session.diagnostics();
        EXPECT_EQ(row.substr(expected.size()), c.entry) << "key " << c.key;
    }
    session.send_keys({"q"});
    const std::string prompt = session.wait_for_text("Press any key to continue", 20s);
    ASSERT_NE(prompt.find("Press any key"), std::string::npos) << session.diagnostics();
    session.send_keys({"KP7"});
    EXPECT_EQ(session.wait_for_exit(30s), 0) << "keypad 7 did not end the end prompt\n"
                                             << session.diagnostics();
    expect_terminal_restored(session);
}

INSTANTIATE_TEST_SUITE_P(terminal, keypad_in_tmux, ::testing::Values("tmux-256color", "screen"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

}  // namespace
