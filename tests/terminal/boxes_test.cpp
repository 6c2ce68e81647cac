// SPDX-License-Identifier: GPL-2.0-or-later
// Failure reports answered in the terminal, and critical errors that end the
// process: each leaves the terminal as it found it.
#include <gtest/gtest.h>

#include <string>

#include "tests/terminal/pane_checks.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

bool contains(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

struct answer_case {
    const char* key;
    bool continues;  // Yes goes on with the program
};

TEST(terminal_failure_box, the_report_is_a_box_answered_with_y_or_n) {
    REQUIRE_TMUX();
    const answer_case cases[] = {{"n", false}, {"N", false}, {"y", true}, {"C-c", false}};
    for (const answer_case& c : cases) {
        SCOPED_TRACE(std::string("answer ") + c.key);
        tmux_session session(std::string(TERMINAL_PROBE) + " fail --terminal");
        ASSERT_TRUE(session.started());
        const std::string box = session.wait_for_text("Illegal function call", 30s);
        EXPECT_TRUE(contains(box, "Unhandled Error #5")) << box << session.diagnostics();
        EXPECT_TRUE(contains(box, "Y = Yes")) << box;
        session.send_keys({"a"});  // neither answer: the box stays
        session.send_keys({c.key});
        if (c.continues) {
            const std::string after = session.wait_for_text("continued", 30s);
            EXPECT_FALSE(contains(after, "Illegal function call")) << "the box was not taken away:\n" << after;
            session.send_keys({"x"});
            session.wait_for_text("Press any key to continue", 30s);
            session.send_keys({"x"});
        }
        EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
        expect_terminal_restored(session);
    }
}

#ifdef FAULT_PROGRAM
struct critical_case {
    const char* fault;
    const char* text;
};

TEST(terminal_critical_box, a_critical_error_shows_its_box_restores_the_terminal_and_exits_0) {
    REQUIRE_TMUX();
#if defined(QUARNELO_SANITIZED_THREADS)
    // The box of an arithmetic fault is drawn from its signal handler, with
    // curses calls that allocate: the thread sanitizer ends the process there.
    GTEST_SKIP() << "the critical box is drawn in a signal handler";
#endif
    const critical_case cases[] = {{"divide", "Division by zero"}, {"memory", "Out of memory"}};
    for (const critical_case& c : cases) {
        SCOPED_TRACE(c.fault);
#if defined(QUARNELO_SANITIZED)
        // A sanitizer's operator new ends the process itself when memory
        // runs out, before the runtime could show its box.
        if (std::string(c.fault) == "memory")
            continue;
#endif
        // Standard error to the pane: the message is to stay on the shell's screen.
        tmux_session session(std::string(FAULT_PROGRAM) + " " + c.fault + " --terminal", 80, 25,
                             tmux_session::errors::to_pane);
        ASSERT_TRUE(session.started());
        const std::string box = session.wait_for_text("Press any key to end", 30s);
        EXPECT_TRUE(contains(box, c.text)) << box << session.diagnostics();
        session.send_keys({"x"});
        EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
        expect_terminal_restored(session);
        // The message stays on the shell's screen after the exit.
        EXPECT_TRUE(contains(session.capture(), c.text)) << session.capture();
    }
}
#endif

}  // namespace
