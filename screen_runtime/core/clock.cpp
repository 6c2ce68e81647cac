// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/clock.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include "screen_runtime/core/extended.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/core/state.hpp"
#include "screen_runtime/runtime.hpp"

namespace screen_runtime {
namespace {

// The machine's clocks: a steady count from the first use, the wall clock's
// second of the day from the operating system.
class system_clock_source final : public time_source {
public:
    std::int64_t elapsed_ms() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }
    std::int64_t local_second_of_day() override { return detail::wall_second_of_day(); }
    void sleep_ms(int duration_ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(duration_ms)); }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

time_source& system_time_source() {
    static system_clock_source source;
    return source;
}

}  // namespace screen_runtime

namespace screen_runtime::detail {
namespace {

time_source* current_clock = nullptr;
std::int64_t origin_elapsed_ms = 0;
std::int64_t origin_second_of_day = 0;

}  // namespace

void align_clock(time_source& source) {
    current_clock = &source;
    const std::int64_t first_second = source.local_second_of_day();
    const std::int64_t give_up_ms = source.elapsed_ms() + 1000;
    std::int64_t second = first_second;
    // A close request cuts the wait short: the program then ends at its first test.
    while (second == first_second && source.elapsed_ms() < give_up_ms &&
           !shared().close_requested.load()) {
        source.sleep_ms(1);
        second = source.local_second_of_day();
    }
    origin_elapsed_ms = source.elapsed_ms();
    origin_second_of_day = second;
}

time_source& clock() { return current_clock ? *current_clock : system_time_source(); }

std::int64_t ms_since_midnight() {
    const std::int64_t ms = clock().elapsed_ms() - origin_elapsed_ms + origin_second_of_day * 1000;
    return (ms % ms_per_day + ms_per_day) % ms_per_day;
}

float time_of_day_at(std::int64_t ms) {
    // Extended precision throughout, as the x87 forms it, with the constant
    // 18.2 as a double; only the quotient is stored, as a single.
    const extended ticks = nearest_integer(extended(ms) / 1000 * 18.2);
    return static_cast<float>(ticks / 18.2);
}

std::uint32_t tick_count_at(std::int64_t ms) {
    return static_cast<std::uint32_t>(ms * 182 / 10000);
}

void refresh_tick_count() {
    const std::uint32_t ticks = tick_count_at(ms_since_midnight());
    poke(tick_count_address, static_cast<std::uint8_t>(ticks));
    poke(tick_count_address + 1, static_cast<std::uint8_t>(ticks >> 8));
    poke(tick_count_address + 2, static_cast<std::uint8_t>(ticks >> 16));
}

}  // namespace screen_runtime::detail

namespace screen_runtime {

float read_time_of_day() {
    if (detail::program.failure_held)
        return 0;
    return detail::time_of_day_at(detail::ms_since_midnight());
}

}  // namespace screen_runtime
