// SPDX-License-Identifier: GPL-2.0-or-later
// The time-of-day clock. Time is an input: everything here reads an injected
// time source, so tests can set the hour and step through milliseconds.
#pragma once

#include <cstdint>

namespace screen_runtime {

class time_source {
public:
    virtual ~time_source() = default;
    // Milliseconds since the process started; never goes back.
    virtual std::int64_t elapsed_ms() = 0;
    // Whole seconds since local midnight by the wall clock, 0..86399.
    virtual std::int64_t local_second_of_day() = 0;
    virtual void sleep_ms(int duration_ms) = 0;
};

// The machine's own clocks.
time_source& system_time_source();

namespace detail {

inline constexpr std::int64_t ms_per_day = 86'400'000;

// Start-up: waits (at most a second) for the wall-clock second to change and
// records that second with the elapsed count, so readings have whole-second
// phase. Later changes of the system clock are not seen.
void align_clock(time_source& clock);

// Milliseconds since local midnight now, from the aligned start.
std::int64_t ms_since_midnight();

// A reading for a given moment: on the 1/18.2 s grid, then single precision.
float time_of_day_at(std::int64_t ms_since_midnight);

// The BIOS tick count at 46Ch for a given moment: ms x 0.0182, truncated.
std::uint32_t tick_count_at(std::int64_t ms_since_midnight);
void refresh_tick_count();

time_source& clock();

}  // namespace detail
}  // namespace screen_runtime
