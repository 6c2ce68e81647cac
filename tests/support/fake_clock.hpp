// SPDX-License-Identifier: GPL-2.0-or-later
// A clock the test sets: the hour of the start and every millisecond after.
#pragma once

#include <atomic>

#include "screen_runtime/core/clock.hpp"

namespace quarnelo::testing {

class fake_clock final : public screen_runtime::time_source {
public:
    explicit fake_clock(std::int64_t start_ms_of_day = 12 * 3600 * 1000)
        : start_ms_of_day_(start_ms_of_day) {}

    std::int64_t elapsed_ms() override { return elapsed_ms_.load(); }
    std::int64_t local_second_of_day() override {
        return (start_ms_of_day_ + elapsed_ms_.load()) / 1000 % 86400;
    }
    void sleep_ms(int duration_ms) override { elapsed_ms_ += duration_ms; }
    void advance_ms(std::int64_t duration_ms) { elapsed_ms_ += duration_ms; }

private:
    std::int64_t start_ms_of_day_;
    std::atomic<std::int64_t> elapsed_ms_{0};
};

}  // namespace quarnelo::testing
