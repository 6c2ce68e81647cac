// The whole benchmark, in process, on a scripted user and a fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "bench/benchmark.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/state.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/page.hpp"
#include "tests/support/test_frontend.hpp"

namespace {

using namespace quarnelo::testing;
using screen_runtime::host;

// What row 4 holds after each line end, in order: the four banner lines, one
// entry per pass, then the result line.
// Appended on the program thread; the user thread watches the count.
std::vector<std::string> row4_history;
std::atomic<std::size_t> lines_ended{0};
fake_clock* run_clock = nullptr;
host* run_host = nullptr;
int keys_to_press_at_pass_1 = 0;

void record_row4() {
    row4_history.push_back(row_text(4));
    lines_ended.store(row4_history.size());
    if (row4_history.size() == 5) {  // pass 1 is done: ten minutes pass, keys arrive
        run_clock->advance_ms(600'000);
        for (int i = 0; i < keys_to_press_at_pass_1; ++i)
            run_host->press_key(static_cast<std::uint8_t>('a' + i), 0x1E);
    }
}

class benchmark_run : public ::testing::Test {
protected:
    void SetUp() override {
        row4_history.clear();
        lines_ended.store(0);
        run_clock = &clock;
        run_host = &screen_runtime::the_host();
        keys_to_press_at_pass_1 = 0;
        screen_runtime::detail::line_end_observer = record_row4;
        quarnelo::driver_inspection = &variables;
    }
    void TearDown() override {
        screen_runtime::detail::line_end_observer = nullptr;
        quarnelo::driver_inspection = nullptr;
    }
    int run() {
        return screen_runtime::run_on(front, clock, [] { quarnelo::run_benchmark(); });
    }

    fake_clock clock{10 * 3600 * 1000 - 1};  // the start-up wait lands on 10:00:00
    test_frontend front;
    quarnelo::driver_variables variables;
};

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
