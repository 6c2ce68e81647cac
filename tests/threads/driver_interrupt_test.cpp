// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmark interrupted: a close request and a pause from the user's
// thread while the program thread sweeps.
#include "tests/support/benchmark_run_fixture.hpp"

namespace {

using namespace quarnelo::testing;
using screen_runtime::host;

TEST_F(benchmark_run, close_during_the_sweep_ends_with_status_0_and_no_result) {
    front.user = [](host& h) {
        ASSERT_TRUE(eventually([] { return lines_ended.load() >= 6; }));
        h.request_close();
    };
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(row_text(4).starts_with("Progress:")) << row_text(4);
    EXPECT_LT(variables.pass, 10001.0f);
    EXPECT_EQ(row_text(25), "");
}

TEST_F(benchmark_run, pause_holds_the_sweep_until_a_key_which_is_swallowed) {
    front.user = [](host& h) {
        ASSERT_TRUE(eventually([] { return lines_ended.load() >= 5; }));
        h.press_pause();
        ASSERT_TRUE(eventually([&h] { return h.paused(); }));
        const std::size_t lines_when_paused = lines_ended.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Held at its next test: at most the pass in progress finishes.
        EXPECT_LE(lines_ended.load(), lines_when_paused + 1);
        h.press_key('p', 0x19);  // ends the pause, never reaches the queue
        EXPECT_FALSE(h.paused());
        ASSERT_TRUE(eventually([=] { return lines_ended.load() >= lines_when_paused + 3; }));
        h.request_close();
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(screen_runtime::detail::queued_keys(), 0);
}

}  // namespace
