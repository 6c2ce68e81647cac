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
    // The prompt empties the key queue once it is up, a moment after the
    // line: a key until it ends.
    for (int i = 0; i < 150 && program.running(); ++i) {
        program.write_input(" ");
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(program.wait_exit(1s), 0) << program.errors();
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
