// SPDX-License-Identifier: GPL-2.0-or-later
// SDL video drivers that show nothing (no display behind them) are not a
// window: the default choice passes them by, and asking for the window
// there fails in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/support/child_process.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

class invisible_video_driver : public ::testing::TestWithParam<const char*> {
protected:
    std::map<std::string, std::string> environment() const {
        return {{"SDL_VIDEODRIVER", GetParam()}, {"TERM", "dumb"}};  // DISPLAY stays unset
    }
};

TEST_P(invisible_video_driver, is_passed_by_for_the_headless_run) {
    child_process program({GUI_PROGRAM, "keys"}, environment());
    ASSERT_TRUE(program.wait_for_line("keys ready", 30s)) << program.errors();
    program.write_input("q");
    ASSERT_TRUE(program.wait_for_line("end prompt", 30s)) << program.errors();
    program.close_input();  // the end of the keys ends the prompt
    EXPECT_EQ(program.wait_exit(30s), 0) << program.errors();
}

TEST_P(invisible_video_driver, fails_the_window_option_in_one_line) {
    child_process program({GUI_PROGRAM, "keys", "--window"}, environment());
    const int status = program.wait_exit(30s);
    EXPECT_NE(status, 0) << program.errors();
    EXPECT_NE(status, -1) << "it ran on: " << program.errors();
    const std::string errors = program.errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.find("keys ready"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(drivers, invisible_video_driver, ::testing::Values("dummy", "offscreen", "evdev"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

#include "tests/sdl2/x_session.hpp"

namespace {

// With no session bus, nothing may start one on the window's behalf (SDL's
// D-Bus library would run dbus-launch, which leaves a daemon behind): a
// dbus-launch of our own on the PATH records any call.
TEST(window_start, runs_no_helper_process_without_a_session_bus) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "this session has a bus";
    x_session x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)";
    const std::string bin = ::testing::TempDir() + "fake_bin_" + std::to_string(getpid());
    const std::string marker = bin + "/called";
    ASSERT_EQ(std::system(("mkdir -p " + bin + " && printf '#!/bin/sh\\ntouch " + marker + "\\nexit 1\\n' > " +
                           bin + "/dbus-launch && chmod +x " + bin + "/dbus-launch").c_str()), 0);
    const char* path = std::getenv("PATH");
    child_process program({GUI_PROGRAM, "keys", "--window"},
                          {{"DISPLAY", x.display()}, {"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
    ASSERT_TRUE(program.wait_for_line("keys ready", 60s)) << program.errors();
    ASSERT_TRUE(x.wait_for_window("Untitled", 60s)) << program.errors_now();
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_exit(30s), 0) << program.errors();
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "dbus-launch was run; stderr: " << program.errors();
    std::system(("rm -rf " + bin).c_str());
}

// A server with no other client resets as the last one leaves and refuses
// whoever connects meanwhile. The window's own check that a display can be
// had must not be that last client (its disconnect refused the window about
// one start in 25), and a window refused by a server that is there tries
// again: every start on such a server opens the window.
TEST(window_start, opens_the_window_on_a_server_that_resets_when_left_alone) {
    x_session x("1024x768x24", true);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)";
    for (int run = 0; run < 15; ++run) {
        child_process program({GUI_PROGRAM, "keys"}, {{"DISPLAY", x.display()}, {"TERM", "dumb"}});
        ASSERT_TRUE(program.wait_for_line("keys ready", 60s)) << "run " << run << ": " << program.errors_now();
        kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.wait_exit(30s), 0) << program.errors();
        EXPECT_EQ(program.errors().find("headless"), std::string::npos) << "run " << run << ": " << program.errors();
    }
}

}  // namespace
