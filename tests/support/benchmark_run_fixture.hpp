// SPDX-License-Identifier: GPL-2.0-or-later
// The whole benchmark in process, on a scripted user and a fake clock, with
// row 4 recorded at every line end.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "bench/benchmark.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/run.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/state.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/page.hpp"
#include "tests/support/test_frontend.hpp"

namespace quarnelo::testing {

using screen_runtime::host;

// What row 4 holds after each line end, in order: the four banner lines, one
// entry per pass, then the result line.
// Appended on the program thread; the user thread watches the count.
inline std::vector<std::string> row4_history;
inline std::atomic<std::size_t> lines_ended{0};
inline fake_clock* run_clock = nullptr;
inline host* run_host = nullptr;
inline int keys_to_press_at_pass_1 = 0;

inline void record_row4() {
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

}  // namespace quarnelo::testing
