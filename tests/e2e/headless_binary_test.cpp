// SPDX-License-Identifier: GPL-2.0-or-later
// The real quarnelo binary, headless, as a user runs it from a shell.
#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/signal_delivery.hpp"

namespace {

using namespace std::chrono_literals;
using quarnelo::testing::child_process;
using quarnelo::testing::child_setup;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using outcome = quarnelo::testing::finished_run;

// Runs the binary with arguments, standard input from `input_path` (empty:
// the scratch null device); when term_after_ms is set, sends SIGTERM that
// long after the program began to take it as a close.
outcome run_quarnelo(const std::vector<std::string>& arguments, std::string input_path = {},
                     int term_after_ms = -1, child_setup setup = {}) {
    std::vector<std::string> argv{QUARNELO_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    setup.input_path = input_path.empty() ? quarnelo::testing::scratch_devices::get().null_path() : input_path;
    child_process child(argv, setup);
    if (term_after_ms >= 0) {
        // Counted from the moment SIGTERM is a close: on a loaded machine the
        // libraries alone may take longer to load than the delay.
        EXPECT_TRUE(child.wait_until_catching(SIGTERM)) << child.stderr_report();
        std::this_thread::sleep_for(std::chrono::milliseconds(term_after_ms));
        kill(child.pid(), SIGTERM);
    }
    return child.finish(880s);  // just inside the test's own limit: a sanitizer build takes minutes
}

TEST(headless_binary, full_run_prints_the_final_page_and_exits_0) {
    const outcome run = run_quarnelo({"--headless"});
    ASSERT_EQ(run.status, 0) << run.report;
    const std::vector<std::string> page = lines_of(run.out);
    ASSERT_EQ(page.size(), 25u) << run.out << run.report;
    EXPECT_EQ(page[0], "Quarnelo [Windows]");
    ASSERT_TRUE(page[3].starts_with("Result: ")) << page[3];
    EXPECT_GT(std::stod(page[3].substr(8)), 0.0);
    const std::string light_grey_row = [] {
        std::string row;
        for (int i = 0; i < 80; ++i)
            row += "\u00a0";  // character 255
        return row;
    }();
    for (int row = 4; row <= 22; ++row)
        EXPECT_EQ(page[row], light_grey_row) << "row " << row + 1;
    EXPECT_EQ(page[23], "");
    EXPECT_EQ(page[24], "");
}

TEST(headless_binary, sigterm_during_the_run_exits_0_without_a_result) {
    QUARNELO_SKIP_UNLESS_SIGNALS_KEEP_THREADS();
    const outcome run = run_quarnelo({"--headless"}, quarnelo::testing::scratch_devices::get().zero_path(), 1500);
    EXPECT_EQ(run.status, 0) << run.report;
    const std::vector<std::string> page = lines_of(run.out);
    ASSERT_EQ(page.size(), 25u) << run.out << run.report;
    EXPECT_FALSE(page[3].starts_with("Result:")) << page[3];
}

// The reproducers as a user types them: too little memory for the run's
// threads, and a page that has nowhere to go.
TEST(headless_binary, start_up_without_memory_and_a_lost_page_are_said_and_not_aborted) {
// No limit applies under the sanitizers, nor to the program under qemu-user.
#if !defined(QUARNELO_SANITIZED) && !defined(QUARNELO_UNDER_EMULATOR)
    child_setup limited;
    // Too little for the run's threads; a 32-bit program needs about half.
    limited.address_space_kib = sizeof(void*) == 8 ? 40000 : 20000;
    const outcome starved = run_quarnelo({"--headless"}, {}, -1, limited);
    EXPECT_EQ(starved.status, 0) << starved.report;
    EXPECT_NE(starved.err.find("[Critical Error #7]\nOut of memory\n"), std::string::npos) << starved.report;
#endif
    child_setup full;
    full.stdout_to = child_setup::output::full_device;
    const outcome lost = run_quarnelo({"--headless"}, {}, 300, full);  // closed early: quick
    EXPECT_EQ(lost.status, 1) << lost.report;
    EXPECT_NE(lost.err.find("quarnelo: the final page could not be written to standard output: No space left on device\n"),
              std::string::npos)
        << lost.report;
}

TEST(headless_binary, help_and_version) {
    for (const char* option : {"--help", "-h", "--he" "lp", "--hel"}) {
        const outcome help = run_quarnelo({option});
        EXPECT_EQ(help.status, 0) << option << ": " << help.err;
        EXPECT_TRUE(help.out.starts_with("Usage: quarnelo [OPTION]...\n")) << help.out;
        for (const char* part : {"--headless", "-h, --help", "--version", "Exit status:", "Report bugs"})
            EXPECT_NE(help.out.find(part), std::string::npos) << part << " in\n" << help.out;
    }
    for (const char* option : {"--version", "--vers"}) {
        const outcome version = run_quarnelo({option});
        EXPECT_EQ(version.status, 0) << option << ": " << version.err;
        const std::vector<std::string> lines = lines_of(version.out);
        ASSERT_GE(lines.size(), 3u) << version.out;
        EXPECT_TRUE(lines[0].starts_with("quarnelo 1.")) << lines[0];
        EXPECT_EQ(lines[1], "Copyright (C) 2026 The Quarnelo developers.");
        EXPECT_TRUE(lines[2].starts_with("License GPLv2+")) << lines[2];
    }
    // The first of the two wins, as in GNU programs.
    EXPECT_TRUE(run_quarnelo({"--version", "--help"}).out.starts_with("quarnelo "));
    // "--" ends the options and takes nothing away.
    const outcome ended = run_quarnelo({"--version", "--"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_TRUE(ended.out.starts_with("quarnelo ")) << ended.out;
}

TEST(headless_binary, a_wrong_command_line_is_status_2_with_a_hint) {
    struct wrong_case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const wrong_case cases[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--version", "--bogus"}, "unrecognized option '--bogus'"},
        {{"--help", "extra"}, "extra operand 'extra'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"-hx"}, "invalid option -- 'x'"},
        {{"--", "--headless"}, "extra operand '--headless'"},
        {{"-"}, "extra operand '-'"},
        {{"--help=yes"}, "option '--help' doesn't allow an argument"},
        {{"--he"}, "option '--he' is ambiguous; possibilities:"},
        {{"--headless", "--headless"}, "only one front end can be chosen"},
        // --scale takes a whole factor, and only the window scales.
        {{"--scale", "0"}, "invalid scale '0': a whole factor from 1 to 16 is wanted"},
        {{"--scale=-1"}, "invalid scale '-1'"},
        {{"--scale", "-1"}, "invalid scale '-1'"},
        {{"--scale", "two"}, "invalid scale 'two'"},
        {{"--scale=2.5"}, "invalid scale '2.5'"},
        {{"--scale="}, "invalid scale ''"},
        {{"--scale", "17"}, "invalid scale '17'"},
        {{"--scale", "99999999999"}, "invalid scale '99999999999'"},
        {{"--headless", "--scale"}, "option '--scale' requires an argument"},
        {{"--headless", "--sc", "2"}, "option '--scale' applies only to the window, not to '--headless'"},
        {{"--fullscreen", "--headless"}, "option '--fullscreen' applies only to the window, not to '--headless'"},
        {{"--fullscreen=yes"}, "option '--fullscreen' doesn't allow an argument"},
    };
    for (const wrong_case& wrong : cases) {
        const outcome run = run_quarnelo(wrong.arguments);
        const std::string shown = wrong.arguments.front() + " ...: " + run.err;
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_TRUE(run.err.starts_with(std::string("quarnelo: ") + wrong.message)) << shown;
        EXPECT_NE(run.err.find("Try 'quarnelo --help' for more information."), std::string::npos) << shown;
    }
}

TEST(headless_binary, a_failed_write_of_help_or_version_is_an_error) {
    for (const char* option : {"--help", "--version"}) {
        child_setup full;
        full.stdout_to = child_setup::output::full_device;
        const outcome run = run_quarnelo({option}, {}, -1, full);
        EXPECT_EQ(run.status, 1) << option << ": " << run.err;
        EXPECT_NE(run.err.find("quarnelo: write error"), std::string::npos) << option << ": " << run.err;
    }
}

}  // namespace
