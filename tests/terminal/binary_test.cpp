// SPDX-License-Identifier: GPL-2.0-or-later
// The real quarnelo binary in a terminal (tmux), as a user runs it: the live
// benchmark, its end, and every way out giving the terminal back.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "tests/terminal/pane_checks.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

bool contains(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

std::optional<double> progress_of(const std::string& screen) {
    static const std::regex progress(R"(^Progress: +([0-9.]+) +%)");
    std::smatch match;
    const std::string row = pane_row(screen, 4);
    if (!std::regex_search(row, match, progress))
        return std::nullopt;
    return std::stod(match[1]);
}

// Rows 5-23 hold the sweep's cells: each visible one is some byte value in
// that value's own colours, or in the previous value's, when the picture was
// sampled between a cell's character and its attribute. Returns the first
// that is neither, or "".
std::string first_inconsistent_sweep_cell(const std::string& captured, int& visible) {
    const pane_grid grid(captured);
    visible = 0;
    for (int row = 4; row < 23; ++row)
        for (int column = 0; column < 80; ++column) {
            const pane_cell cell = grid.at(row, column);
            if (cell.glyph == U' ')
                continue;
            const std::optional<std::uint8_t> code = screen_runtime::unicode_to_cp437(cell.glyph);
            std::string why = code ? cell_mismatch(cell, *code, *code) : " not a code page 437 glyph";
            // The page is sampled without a lock while the sweep passes over
            // a value in microseconds, so a cell's character and attribute
            // may come from neighbouring values.
            for (int step = -4; code && !why.empty() && step <= 4; ++step)
                if (cell_mismatch(cell, *code, static_cast<std::uint8_t>(*code + step)).empty())
                    why.clear();
            if (!why.empty())
                return "row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) + ":" + why;
            ++visible;
        }
    return {};
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(terminal_benchmark, shows_banner_live_progress_and_result_then_ends_on_two_keys) {
    REQUIRE_TMUX();
    tmux_session session(std::string(QUARNELO_BINARY) + " --terminal");
    ASSERT_TRUE(session.started());
    const std::string first = session.wait_for([](const std::string& s) { return progress_of(s).has_value(); }, true, 60s);
    const pane_grid banner(first);
    EXPECT_EQ(pane_row(session.capture(), 1), "Quarnelo [Windows]");
    for (int column = 0; column < 18; ++column)
        EXPECT_EQ(cell_mismatch(banner.at(0, column), "Quarnelo [Windows]"[column], 0x07), "") << column;

    // Live: the percentage moves on while the sweep runs, and the sweep's
    // cells show each byte value in its own colours.
    const std::optional<double> start = progress_of(session.capture());
    ASSERT_TRUE(start.has_value()) << session.diagnostics();
    // Most frames show some visible cells; a frame of blanks (codes 0, 32,
    // 255, a colour on itself, a blinking value's hidden phase) is passed over.
    int visible = 0;
    std::string inconsistent;
    const std::string later = session.wait_for(
        [&](const std::string& s) {
            inconsistent = first_inconsistent_sweep_cell(s, visible);
            const bool moved = progress_of(s).value_or(*start) != *start;
            return !inconsistent.empty() || contains(s, "Result:") || (moved && visible > 100);
        },
        true, 120s);
    ASSERT_FALSE(contains(later, "Result:")) << "the sweep ended before its progress and cells were seen\n" << session.diagnostics();
    EXPECT_EQ(inconsistent, "");
    EXPECT_GT(visible, 100) << "the sweep rows stayed (nearly) empty";

#if defined(QUARNELO_SANITIZED)
    // Instrumented, the sweep takes hours on a loaded machine (2 % in five
    // minutes on two busy cores): the result and the end are the plain
    // build's to show; here the run is closed.
    session.send_keys({"C-c"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
    expect_terminal_restored(session);
    return;
#endif
    // The line arrives cell by cell: wait until the whole of it is drawn.
    static const std::regex result_line(R"(^Result: +([0-9.]+(E[-+][0-9]+)?) *$)");
    const std::string result = session.wait_for(
        [](const std::string& s) {
            const std::string row = pane_row(s, 4);
            return std::regex_search(row, result_line);
        },
        false, 300s);
    std::smatch match;
    const std::string row4 = pane_row(result, 4);
    ASSERT_TRUE(std::regex_search(row4, match, result_line)) << row4 << "\n" << session.diagnostics();
    EXPECT_GT(std::stod(match[1]), 0.0);

    session.send_keys({"x"});
    // Drawn cell by cell: a frame may catch the row half done.
    const std::string prompt = session.wait_for(
        [](const std::string& s) { return pane_row(s, 25) == "Press any key to continue"; });
    EXPECT_EQ(pane_row(prompt, 25), "Press any key to continue") << session.diagnostics();
    session.send_keys({"x"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
    expect_terminal_restored(session);
}

TEST(terminal_benchmark, is_the_default_without_a_display_and_ctrl_c_gives_the_shell_back) {
    REQUIRE_TMUX();
    const std::string base = ::testing::TempDir() + "quarnelo_ctrl_c_" + std::to_string(getpid());
    // The shell's prompt goes to standard error: it stays in the pane, the
    // program's goes to a file.
    tmux_session session("PS1='$ ' sh", 80, 25, tmux_session::errors::to_pane);
    ASSERT_TRUE(session.started());
    session.wait_for_text("$", 30s);
    // No option: with no display the terminal front end is the one chosen.
    session.type("stty -g > " + base + ".before; " + QUARNELO_BINARY + " 2>" + base + ".err; s=$?; stty -g > " +
                 base + ".after; echo status=$s > " + base + ".status");
    session.send_keys({"Enter"});
    session.wait_for([](const std::string& s) { return progress_of(s).has_value(); }, false, 60s);
    session.send_keys({"C-c"});
    session.wait_for([&](const std::string&) { return slurp(base + ".status").find('\n') != std::string::npos; },
                     false, 60s);
    EXPECT_EQ(slurp(base + ".status"), "status=0\n") << "standard error:\n" << slurp(base + ".err") << "\npane:\n"
                                                  << session.capture();
    EXPECT_EQ(slurp(base + ".after"), slurp(base + ".before")) << "terminal modes changed";
    expect_terminal_restored(session);
    session.type("echo al''ive");  // the typed line itself does not read "alive"
    session.send_keys({"Enter"});
    EXPECT_TRUE(contains(session.wait_for_text("\nalive", 30s), "\nalive")) << session.capture();
    for (const char* suffix : {".before", ".status", ".after", ".err"})
        std::remove((base + suffix).c_str());
}

TEST(terminal_benchmark, a_close_signal_during_the_sweep_ends_with_status_0_and_restores) {
    REQUIRE_TMUX();
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        tmux_session session(std::string(QUARNELO_BINARY) + " --terminal");
        ASSERT_TRUE(session.started());
        session.wait_for([](const std::string& s) { return progress_of(s).has_value(); }, false, 60s);
        const pid_t pid = session.program_pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, signal_number), 0);
        EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
        expect_terminal_restored(session);
    }
}

}  // namespace
