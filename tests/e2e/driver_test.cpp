// SPDX-License-Identifier: GPL-2.0-or-later
// The whole benchmark, in process, on a scripted user and a fake clock.
#include "tests/support/benchmark_run_fixture.hpp"

namespace {

using namespace quarnelo::testing;
using screen_runtime::host;

TEST_F(benchmark_run, full_run_with_keys_pressed_during_the_sweep) {
    keys_to_press_at_pass_1 = 20;  // more than the queue holds
    front.user = [](host& h) {
        ASSERT_TRUE(eventually([] { return row_text(25) == "Press any key to continue"; },
                               std::chrono::minutes(10)));
        h.press_key('x', 0x2D);
    };
    EXPECT_EQ(run(), 0);

    ASSERT_EQ(row4_history.size(), 4u + 10000u + 1u);
    EXPECT_EQ(row4_history[3], "Progress: 0 %");
    EXPECT_EQ(row4_history[4], "Progress:  .01 %");
    EXPECT_EQ(row4_history[4 + 99], "Progress:  1 %");
    EXPECT_EQ(row4_history[4 + 1233], "Progress:  12.34 %");
    EXPECT_EQ(row4_history[4 + 1998], "Progress:  19.99 %");
    EXPECT_EQ(row4_history[4 + 1999], "Progress:  20 %");
    EXPECT_EQ(row4_history[4 + 9999], "Progress:  100 %");
    EXPECT_EQ(row4_history.back(), "Result: 600");

    EXPECT_EQ(row_text(1), "Quarnelo [Windows]");
    EXPECT_EQ(row_text(4), "Result: 600");
    for (int row = 5; row <= 23; ++row)
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(screen_runtime::detail::peek(screen_runtime::detail::cell_address(row, column)), 255)
                << row << "," << column;
            ASSERT_EQ(attribute_at(row, column), 0xFF) << row << "," << column;
        }
    EXPECT_EQ(row_text(24), "");
    EXPECT_EQ(row_text(25), "Press any key to continue");

    // The first key of the sweep ended the wait; the counters stand one past the end.
    EXPECT_EQ(variables.key_text, screen_runtime::Text("a"));
    EXPECT_EQ(variables.pass, 10001.0f);
    EXPECT_EQ(variables.byte_value, 256.0f);
    EXPECT_EQ(variables.offset, 3680.0f);
    EXPECT_EQ(variables.read_back, 255.0f);
    EXPECT_DOUBLE_EQ(variables.end_time - variables.start_time, 600.0);
    EXPECT_TRUE(front.boxes().empty());
}

}  // namespace
