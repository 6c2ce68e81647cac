// SPDX-License-Identifier: GPL-2.0-or-later
// The driver's counting loops: the integer paths must give exactly the values
// of the literal steps, and the literal steps must be taken wherever they
// might not; the byte window must stay exact across failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <limits>
#include <vector>

#include "bench/counting_loop.hpp"
#include "screen_runtime/core/layout.hpp"
#include "tests/support/runtime_fixture.hpp"

namespace {

using quarnelo::choose_loop;
using quarnelo::counting_loop;
using quarnelo::loop_kind;

struct loop_run {
    std::vector<float> values;  // what the body saw, as singles
    float counter_after = 0;
};

// The loop as the statement reads, step by step: the counter is the running
// value as a single, and the next running value is that single plus the step.
loop_run literal_steps(double start, double final_value, double step, std::size_t cap) {
    loop_run run;
    double running = start;
    for (;;) {
        const float counter = static_cast<float>(running);
        run.counter_after = counter;
        if (step < 0 ? running < final_value : running > final_value)
            return run;
        if (run.values.size() == cap)
            return run;
        run.values.push_back(counter);
        running = static_cast<double>(static_cast<long double>(counter) + step);
    }
}

template <int Group = 1>
loop_run run_counting_loop(double start, double final_value, double step) {
    loop_run run;
    float counter = -12345.0f;  // whatever it held before
    counting_loop<Group>(counter, start, final_value, step, [&](auto value) { run.values.push_back(static_cast<float>(value)); });
    run.counter_after = counter;
    return run;
}

struct loop_case {
    double start, final_value, step;
    loop_kind kind;
};

// Names the case in test names and failures ("from 640 to 3679 step 1, narrow").
void PrintTo(const loop_case& c, std::ostream* out) {
    static constexpr const char* kinds[] = {"literal", "whole", "narrow"};
    *out << std::setprecision(17) << "from " << c.start << " to " << c.final_value << " step " << c.step
         << ", " << kinds[static_cast<int>(c.kind)];
}

const double negative_zero = std::copysign(0.0, -1.0);

const loop_case loop_cases[] = {
    // The driver's own three loops.
    {1, 10000, 1, loop_kind::narrow},
    {0, 255, 1, loop_kind::narrow},
    {640, 3679, 1, loop_kind::narrow},
    // Narrow: every value, the one past the end included, within 16 bits.
    {10, 1, -1, loop_kind::narrow},
    {0, 10, 3, loop_kind::narrow},
    {-32767, -32760, 1, loop_kind::narrow},
    {32760, 32766, 1, loop_kind::narrow},
    {5, 4, 1, loop_kind::narrow},  // runs no times
    {0, 0, 1, loop_kind::narrow},
    // Whole: past 16 bits, within 2^24.
    {32760, 32767, 1, loop_kind::whole},
    {-32768, -32760, 1, loop_kind::whole},
    {16777000, 16777215, 1, loop_kind::whole},
    {-16777216, -16777000, 7, loop_kind::whole},
    {0, 15000000, 1000000, loop_kind::whole},
    {0, 16000000, 1000000, loop_kind::literal},  // one past the end is beyond 2^24
    // Literal: fractions, negative zero, values a single cannot hold apart.
    {0, 1, 0.25, loop_kind::literal},
    {0.1, 1, 0.1, loop_kind::literal},
    {1, 0, -0.1, loop_kind::literal},
    {0.5, 3, 1, loop_kind::literal},
    {0, 2.5, 1, loop_kind::literal},
    {negative_zero, 3, 1, loop_kind::literal},
    {16777210, 16777216, 1, loop_kind::literal},  // 2^24 + 1 is not a single
    {16777216, 16777230, 2, loop_kind::literal},
    {1e9, 1e9 + 300, 100, loop_kind::literal},
    {3, 3, 0.5, loop_kind::literal},
};

class counting_loops : public ::testing::TestWithParam<loop_case> {};

TEST_P(counting_loops, take_the_expected_path) {
    const loop_case c = GetParam();
    EXPECT_EQ(choose_loop(c.start, c.final_value, c.step), c.kind);
}

TEST_P(counting_loops, give_the_values_of_the_literal_steps_and_end_one_past) {
    const loop_case c = GetParam();
    const loop_run expected = literal_steps(c.start, c.final_value, c.step, 1u << 20);
    // Rolled, and in groups of iterations per loop test with and without a
    // remainder left to the rolled loop.
    const loop_run runs[] = {run_counting_loop(c.start, c.final_value, c.step),
                             run_counting_loop<8>(c.start, c.final_value, c.step),
                             run_counting_loop<3>(c.start, c.final_value, c.step)};
    for (const loop_run& actual : runs) {
        ASSERT_EQ(actual.values.size(), expected.values.size());
        for (std::size_t i = 0; i < expected.values.size(); ++i) {
            ASSERT_EQ(actual.values[i], expected.values[i]) << "value " << i;
            ASSERT_EQ(std::signbit(actual.values[i]), std::signbit(expected.values[i])) << "value " << i;
        }
        EXPECT_EQ(actual.counter_after, expected.counter_after);
        EXPECT_EQ(std::signbit(actual.counter_after), std::signbit(expected.counter_after));
    }
}

INSTANTIATE_TEST_SUITE_P(cases, counting_loops, ::testing::ValuesIn(loop_cases));

TEST(counting_loop_rounding, integer_path_values_round_back_to_themselves) {
    // What the optimiser folds on the integer paths must hold at run time too.
    float counter = 0;
    int seen = 0;
    counting_loop(counter, -300, 300, 1, [&](auto value) {
        EXPECT_EQ(screen_runtime::round_to_integer(value), seen - 300);
        ++seen;
    });
    EXPECT_EQ(seen, 601);
}

// The integer paths hand the body the counter held at register width; it must
// still convert as the loop's own integer type would, at the extremes too.
class narrow_counts : public ::testing::TestWithParam<std::int16_t> {};

TEST_P(narrow_counts, convert_like_the_narrow_integer) {
    const std::int16_t value = GetParam();
    const quarnelo::exact_count<std::int16_t> count{value};
    EXPECT_EQ(static_cast<float>(count), static_cast<float>(value));
    EXPECT_EQ(screen_runtime::round_to_integer(count), value);
}

INSTANTIATE_TEST_SUITE_P(cases, narrow_counts,
                         ::testing::Values<std::int16_t>(-32768, -32767, -1, 0, 1, 640, 3679, 32767));

// The window's copy of the segment and the held failure.
using memory_window_copy = quarnelo::testing::runtime_fixture;

TEST_F(memory_window_copy, sees_its_own_failures_for_the_rest_of_the_statement) {
    screen_runtime::select_segment(-18432);
    screen_runtime::memory_window window;
    window.write_byte(70000, 1);  // out of range: failure 6 is held
    EXPECT_EQ(held_failure(), 6);
    window.write_byte(640, 0x41);  // the rest of the statement does nothing
    EXPECT_EQ(window.read_byte(640), 0);
    EXPECT_EQ(screen_runtime::detail::peek(0xB8000 + 640), 0x20);
    pass_statement();
    window.refresh();
    window.write_byte(640, 0x41);
    EXPECT_EQ(window.read_byte(640), 0x41);
}

TEST_F(memory_window_copy, a_rounding_failure_holds_the_byte_operations_too) {
    screen_runtime::select_segment(-18432);
    screen_runtime::memory_window window;
    EXPECT_EQ(window.round_to_integer(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(held_failure(), 6);
    window.write_byte(640, 0x41);
    EXPECT_EQ(screen_runtime::detail::peek(0xB8000 + 640), 0x20);
}

TEST_F(memory_window_copy, rounds_like_round_to_integer) {
    for (double value : {0.5, 1.5, 2.5, -0.5, -2.5, 2147483647.0, -2147483648.0, 3679.49})
        EXPECT_EQ(screen_runtime::memory_window().round_to_integer(value), screen_runtime::round_to_integer(value))
            << value;
    EXPECT_EQ(held_failure(), 0);
}

// The flag as the sweep tests it, through an address kept in a local, must
// see what events_pending() sees: raised by a held failure, cleared once the
// statement's events are handled.
TEST_F(memory_window_copy, the_event_flag_follows_the_pending_events) {
    const screen_runtime::event_flag events;
    EXPECT_FALSE(events.pending());
    EXPECT_EQ(events.pending(), screen_runtime::events_pending());
    screen_runtime::select_segment(-18432);
    screen_runtime::memory_window window;
    window.write_byte(70000, 1);  // failure 6 is held
    EXPECT_TRUE(events.pending());
    EXPECT_EQ(events.pending(), screen_runtime::events_pending());
    pass_statement();
    EXPECT_FALSE(events.pending());
    EXPECT_EQ(events.pending(), screen_runtime::events_pending());
}

TEST_F(memory_window_copy, follows_a_segment_change_after_refresh) {
    screen_runtime::memory_window window;
    screen_runtime::select_segment(0x1000);
    window.refresh();
    window.write_byte(5, 0x99);
    EXPECT_EQ(screen_runtime::detail::peek(0x10005), 0x99);
    EXPECT_EQ(screen_runtime::read_byte(5), 0x99);
}

}  // namespace
