// SPDX-License-Identifier: GPL-2.0-or-later
// Time-of-day readings and the tick count.
#include <gtest/gtest.h>

#include <cmath>

#include "screen_runtime/core/clock.hpp"
#include "screen_runtime/core/layout.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/runtime_fixture.hpp"

namespace {

using namespace screen_runtime;
using detail::time_of_day_at;

// Milliseconds since midnight. The seconds of a day fit an int, and the product with 1000LL is
// already 64 bits wide: at(12, 0, 45, 110) is 43245 * 1000 + 110 = 43245110.
constexpr std::int64_t at(int hours, int minutes, int seconds, int ms) {
    return ((hours * 60 + minutes) * 60 + seconds) * 1000LL + ms;
}

TEST(time_of_day, readings_on_the_tick_grid_then_single_precision) {
    const struct {
        std::int64_t ms;
        float reading;
    } cases[] = {
        {at(12, 0, 0, 55), 43200.0546875f},
        {at(12, 0, 45, 110), 43245.109375f},
        {at(10, 0, 0, 0), 36000.0f},
        {at(10, 10, 0, 0), 36600.0f},
        {0, 0.0f},
        {27, 0.0f},                                          // under half a tick
        {28, static_cast<float>(1 / 18.2)},                  // past half a tick
        {at(23, 59, 59, 999), 86400.0f},                     // the last 27 ms before midnight
        {at(23, 59, 59, 973), 86400.0f},
        {at(23, 59, 59, 972), static_cast<float>(1572479 / 18.2)},
        {at(23, 59, 59, 970), static_cast<float>(1572479 / 18.2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_of_day_at(c.ms), c.reading) << c.ms;
}

TEST(time_of_day, the_examples_give_the_result_texts) {
    // Both singles are widened before subtracting, so the difference is exact: 43245.109375 -
    // 43200.0546875 = 45.0546875, although 45.055 s went by.
    const double result = static_cast<double>(time_of_day_at(at(12, 0, 45, 110))) -
                          static_cast<double>(time_of_day_at(at(12, 0, 0, 55)));
    EXPECT_EQ(double_text(result), Text(" 45.0546875"));
    EXPECT_EQ(double_text(static_cast<double>(time_of_day_at(at(10, 10, 0, 0))) -
                          time_of_day_at(at(10, 0, 0, 0))),
              Text(" 600"));
}

TEST(time_of_day, between_nine_and_six_every_reading_is_a_multiple_of_1_256) {
    // These bounds are 32769 s and 65535 s, inside the range from 2^15 to 2^16 where neighbouring
    // singles lie 1/256 apart.
    for (std::int64_t ms = at(9, 6, 9, 0); ms < at(18, 12, 15, 0); ms += 997) {
        const float reading = time_of_day_at(ms);
        ASSERT_EQ(reading * 256, std::floor(reading * 256)) << ms;
        // Half a tick is about 0.0275 s and half of 1/256 about 0.002 s, which together stay just
        // under 0.03.
        ASSERT_NEAR(reading, ms / 1000.0, 0.03) << ms;
    }
}

TEST(time_of_day, start_up_waits_for_the_next_wall_clock_second) {
    quarnelo::testing::fake_clock clock(at(8, 0, 0, 400));
    detail::align_clock(clock);
    EXPECT_EQ(clock.elapsed_ms(), 600);  // slept until 08:00:01.000
    EXPECT_EQ(detail::ms_since_midnight(), at(8, 0, 1, 0));
    clock.advance_ms(1234);
    EXPECT_EQ(detail::ms_since_midnight(), at(8, 0, 2, 234));
}

TEST(time_of_day, readings_wrap_at_midnight) {
    quarnelo::testing::fake_clock clock(at(23, 59, 58, 500));
    detail::align_clock(clock);
    // Alignment has moved the clock to 23:59:59.000, so the 1500 ms below end at 00:00:00.500.
    const float before = read_time_of_day();
    clock.advance_ms(1500);
    const float after = read_time_of_day();
    EXPECT_NEAR(before, 86399.0, 0.03);
    EXPECT_NEAR(after, 0.5, 0.03);
    EXPECT_LT(static_cast<double>(after) - before, 0);  // nothing corrects a run over midnight
}

// Truncated where the readings round: 54 ms is 0.98 of a tick and counts 0, while a reading shows
// a full tick from 28 ms on.
TEST(tick_count, milliseconds_times_0_0182_truncated) {
    EXPECT_EQ(detail::tick_count_at(0), 0u);
    EXPECT_EQ(detail::tick_count_at(54), 0u);
    EXPECT_EQ(detail::tick_count_at(55), 1u);
    EXPECT_EQ(detail::tick_count_at(at(12, 0, 0, 0)), 786240u);
    EXPECT_EQ(detail::tick_count_at(at(23, 59, 59, 999)), 1572479u);
}

using tick_count_in_memory = quarnelo::testing::runtime_fixture;

TEST_F(tick_count_in_memory, lives_in_three_bytes_at_46c) {
    detail::refresh_tick_count();  // the fixture's clock stands at noon
    // Lowest byte first. The 18 ticks past noon are one second: 43201000 * 0.0182 = 786258.2. The
    // day's largest count, 1572479, still fits three bytes, so the fourth stays 0.
    EXPECT_EQ(detail::peek(0x46C) | detail::peek(0x46D) << 8 | detail::peek(0x46E) << 16, 786240 + 18);
    EXPECT_EQ(detail::peek(0x46F), 0);
}

}  // namespace
