// SPDX-License-Identifier: GPL-2.0-or-later
// Keys typed into the window through the X server become the key-queue
// entries a PC program expects; the close and pause keys do their job.
#include <gtest/gtest.h>

#include "tests/sdl2/x_session.hpp"
#include "tests/support/child_process.hpp"

#include "tests/sdl2/xlib_requests.hpp"  // last: Xlib's macros clash with names above

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

// Runs the program in its "keys" mode on a private X server, types into its window and compares
// the marks it writes on standard error with the queue entries expected. The fixture starts a
// fresh program for every test and waits for "keys ready" and then for the window, so no key is
// sent too early. Tests read key lines in order through next_key_line, which remembers how far it
// has read. A test ends its program by leaving the key loop and answering the end prompt, or with
// SIGTERM; either way the exit status must be 0.
class key_window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)";
        ASSERT_TRUE(map_on_spare_keycodes(x.display(), {"eacute", "EuroSign"}));
        program = std::make_unique<child_process>(std::vector<std::string>{GUI_PROGRAM, "keys"},
                                                  std::map<std::string, std::string>{{"DISPLAY", x.display()}});
        ASSERT_TRUE(program->wait_for_line("keys ready")) << program->errors();
        window = x.wait_for_window("Untitled", 60s, [this] { return program->running(); });
        ASSERT_TRUE(window) << "windows:\n" << x.window_list() << "stderr: " << program->errors_now();
    }
    // Whatever failed, the program's own account of it.
    void TearDown() override {
        // TearDown also runs when SetUp stopped at an assertion, and then program may still be
        // null.
        if (HasFailure() && program)
            ADD_FAILURE() << "the program's standard error:\n" << program->errors_now();
    }
    // The next "key ..." line the program wrote, skipping heartbeats.
    std::string next_key_line() {
        for (const auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            const std::string all = program->errors();
            // Takes complete lines only: a line whose newline has not come yet stays unread, as
            // seen_ does not move. "key 61 1E text 61" moves it by 18, newline included.
            for (std::size_t end; (end = all.find('\n', seen_)) != std::string::npos;) {
                const std::string line = all.substr(seen_, end - seen_);
                seen_ = end + 1;
                // The mark "key wait" has the same prefix but reports no entry.
                if (line.starts_with("key ") && line != "key wait")
                    return line;
            }
            // The program writes no such line, so this serves as a wait of up to 100 ms.
            program->wait_for_line("(read more)", 100ms);  // reads what has come meanwhile
        }
        return "(none)";
    }

    // Offset into program->errors() of the first character not yet looked at. It belongs to one
    // program run: a test that replaces program must set it to 0 before calling next_key_line.
    std::size_t seen_ = 0;
    // Declared before program, so it is destroyed after it: the display outlives its client.
    x_session x;
    std::unique_ptr<child_process> program;
    std::optional<x_window> window;
};

struct key_case {
    const char* keys;      // xdotool key names
    // The first test compares this as a prefix, so "key 82 " leaves the scan code open; the Num
    // Lock test compares the whole line.
    const char* expected;  // the program's line: entry, then read_key's text
};

// Several cases share one program run, each followed by a marker key so a
// key that adds nothing shows as the marker coming next.
TEST_F(key_window, keys_give_the_entries_a_pc_program_expects) {
    // Caps_Lock is pressed twice to be off again for the marker, which would otherwise arrive as
    // 5A, not 7A.
    const key_case cases[] = {
        {"a", "key 61 1E text 61"},           {"shift+a", "key 41 1E text 41"},
        {"ctrl+a", "key 01 1E text 01"},      {"alt+x", "key 00 2D text 00 2D"},
        {"alt+1", "key 00 78 text 00 78"},    {"Return", "key 0D 1C text 0D"},
        {"Escape", "key 1B 01 text 1B"},      {"BackSpace", "key 08 0E text 08"},
        {"Tab", "key 09 0F text 09"},         {"shift+Tab", "key 00 0F text 00 0F"},
        {"F1", "key 00 3B text 00 3B"},       {"shift+F2", "key 00 55 text 00 55"},
        {"F12", "key 00 86 text 00 86"},      {"Home", "key E0 47 text 00 47"},
        {"End", "key E0 4F text 00 4F"},      {"Prior", "key E0 49 text 00 49"},
        {"Next", "key E0 51 text 00 51"},     {"Insert", "key E0 52 text 00 52"},
        {"Delete", "key E0 53 text 00 53"},   {"Up", "key E0 48 text 00 48"},
        {"ctrl+Left", "key E0 73 text 00 73"}, {"eacute", "key 82 "},
        // The keypad with Num Lock off, as the server starts: Shift gives the digit.
        {"KP_Home", "key 00 47 text 00 47"},  {"shift+KP_Home", "key 37 47 text 37"},
        {"shift+KP_Delete", "key 2E 53 text 2E"}, {"ctrl+alt+a", "key 00 1E text 00 1E"},  // Alt before Ctrl
        {"Shift_L", "(nothing)"},             {"Control_L", "(nothing)"},
        {"Caps_Lock Caps_Lock", "(nothing)"}, {"EuroSign", "(nothing)"},
    };
    for (const key_case& c : cases) {
        x.key(*window, std::string(c.keys) + " z");
        std::string got = next_key_line();
        // 7A 2C is the marker z. Coming first, it shows that the key queued nothing, and no second
        // line may be awaited.
        if (got == "key 7A 2C text 7A") {
            got = "(nothing)";
        } else {
            // Reading the marker here keeps the next case from taking it for its own result.
            EXPECT_EQ(next_key_line(), "key 7A 2C text 7A") << "after " << c.keys;
        }
        EXPECT_TRUE(got.starts_with(c.expected)) << c.keys << " gave " << got;
    }
    x.key(*window, "q");
    EXPECT_TRUE(program->wait_for_line("end prompt"));
    x.key(*window, "space");
    EXPECT_EQ(program->wait_exit(60s), 0);
}

TEST_F(key_window, num_lock_gives_the_keypad_digits_and_shift_turns_it_round) {
    // Num Lock is pressed on its own: xdotool's further keys in the same
    // command make SDL see the lock change twice.
    x.key(*window, "Num_Lock");
    // Each of these keys queues an entry, so no marker is needed.
    const key_case cases[] = {
        {"KP_Home", "key 37 47 text 37"},        {"KP_Delete", "key 2E 53 text 2E"},
        {"shift+KP_Home", "key 00 47 text 00 47"}, {"ctrl+KP_Home", "key 00 77 text 00 77"},
    };
    for (const key_case& c : cases) {
        x.key(*window, c.keys);
        EXPECT_EQ(next_key_line(), c.expected) << c.keys;
    }
    x.key(*window, "Num_Lock");
    x.key(*window, "KP_Home");
    EXPECT_EQ(next_key_line(), "key 00 47 text 00 47") << "Num Lock off again";
    x.key(*window, "q");
    EXPECT_TRUE(program->wait_for_line("end prompt"));
    // With Num Lock off this is an entry without a character, 00 47, and it must end the prompt
    // too.
    x.key(*window, "KP_Home");
    EXPECT_EQ(program->wait_exit(60s), 0);
}

TEST_F(key_window, title_follows_the_program_in_utf8) {
    x.key(*window, "t");
    // The program sets the title with the single byte 82h for é; the window must carry it in
    // UTF-8.
    EXPECT_TRUE(x.wait_for_window("Caf\u00e9 time", 30s)) << program->errors();
    kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_exit(60s), 0);
}

TEST_F(key_window, pause_holds_the_program_until_a_key_which_is_swallowed) {
    x.key(*window, "Pause");
    std::this_thread::sleep_for(300ms);
    const screenshot held = x.shoot(*window);
    std::this_thread::sleep_for(500ms);
    // A running key_loop marks a beat about every 50 ms, so the next 500 ms would add several
    // lines.
    const std::string during = program->errors();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(program->errors(), during) << "the program ran on while paused";
    EXPECT_EQ(differing_pixels(held, x.shoot(*window)), 0) << "the picture changed while paused";
    // b ends the pause and z follows; had b been queued, "key 62 30 text 62" would come first.
    x.key(*window, "b z");
    EXPECT_EQ(next_key_line(), "key 7A 2C text 7A") << "the key that ends the pause must be swallowed";
    kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_exit(60s), 0);
}

TEST_F(key_window, ctrl_num_lock_pauses_too) {
    x.key(*window, "ctrl+Num_Lock");
    std::this_thread::sleep_for(300ms);
    const std::string during = program->errors();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(program->errors(), during);
    x.key(*window, "b z");
    EXPECT_EQ(next_key_line(), "key 7A 2C text 7A");
    kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_exit(60s), 0);
}

TEST_F(key_window, pause_at_the_end_prompt_ends_it_like_any_key) {
    x.key(*window, "q");
    ASSERT_TRUE(program->wait_for_line("end prompt")) << program->errors();
    x.key(*window, "Pause");
    EXPECT_EQ(program->wait_exit(10s), 0) << "a key after Pause was still needed; stderr: " << program->errors();
}

TEST_F(key_window, close_keys_end_the_end_prompt_with_status_0) {
    for (const char* keys : {"alt+F4", "ctrl+Pause"}) {
        SCOPED_TRACE(keys);
        // The first round uses the program from SetUp; the reset below makes the second start its
        // own.
        if (!program) {
            program = std::make_unique<child_process>(std::vector<std::string>{GUI_PROGRAM, "keys"},
                                                      std::map<std::string, std::string>{{"DISPLAY", x.display()}});
            ASSERT_TRUE(program->wait_for_line("keys ready")) << program->errors();
            // The assignment is meant: the old window went with the old program.
            ASSERT_TRUE(window = x.wait_for_window("Untitled", 60s)) << program->errors_now();
        }
        x.key(*window, "q");
        ASSERT_TRUE(program->wait_for_line("end prompt")) << program->errors();
        x.key(*window, keys);
        EXPECT_EQ(program->wait_exit(60s), 0) << program->errors();
        program.reset();
        // Both programs title their window "Untitled", so a lingering one could be found in place
        // of the new.
        std::this_thread::sleep_for(200ms);  // let the old window go
    }
}

}  // namespace
