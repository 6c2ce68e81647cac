// SPDX-License-Identifier: GPL-2.0-or-later
// Every operation with a range, called at the ends of its range, one past
// them and at the extremes of its argument types: the right failure or none,
// nothing changed that must not change, and the answer decides what follows.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/state.hpp"
#include "tests/support/runtime_fixture.hpp"

namespace {

using namespace screen_runtime;

// Calls runtime operations with arguments at the ends of their ranges and beyond, and checks the
// failure number held, the state left behind and the effect of the user's answer. range_cases
// builds one table of calls and expected numbers, which both tests walk through. The fixture sets
// a known segment, cursor and text, and its snapshots show whether a refused call changed any of
// the state they hold. After yes the same runtime carries on to the next case; after no the
// program ends by an exception and the runtime is reset.
struct call_case {
    const char* name;
    std::function<void()> call;
    std::int32_t failure;  // 0: accepted
};

std::vector<call_case> range_cases() {
    std::vector<call_case> cases;
    // The calls run long after the loops that add them have ended, so each lambda must capture its
    // value by copy.
    const auto add = [&](const char* name, std::function<void()> call, std::int32_t failure) {
        cases.push_back({name, std::move(call), failure});
    };
    for (std::int32_t mode : {0})
        add("select_screen_mode", [=] { select_screen_mode(mode); }, 0);
    for (std::int32_t mode : {-1, 1, INT_MIN, INT_MAX})
        add("select_screen_mode", [=] { select_screen_mode(mode); }, 5);
    for (std::int32_t area : {-1, 3, INT_MIN, INT_MAX})
        add("clear_screen", [=] { clear_screen(area); }, 5);
    const std::pair<std::int32_t, std::int32_t> good_cells[] = {{1, 1}, {25, 80}, {1, 80}, {25, 1}};
    for (auto cell : good_cells)
        add("set_cursor", [=] { set_cursor(cell.first, cell.second); }, 0);
    // Each pair has one coordinate out of range and the other at a valid 1, so the failure can
    // come only from the first.
    const std::pair<std::int32_t, std::int32_t> bad_cells[] = {
        {0, 1}, {26, 1}, {1, 0}, {1, 81}, {INT_MIN, 1}, {INT_MAX, 1}, {1, INT_MIN}, {1, INT_MAX}};
    for (auto cell : bad_cells)
        add("set_cursor", [=] { set_cursor(cell.first, cell.second); }, 5);
    // The range runs from -65536 to 65535; the next loop starts one past each end, at -65537 and
    // 65536.
    for (std::int32_t value : {-65536, 65535, 0, -1})
        add("select_segment", [=] { select_segment(value); }, 0);
    for (std::int32_t value : {-65537, 65536, INT_MIN, INT_MAX}) {
        add("select_segment", [=] { select_segment(value); }, 6);
        add("write_byte", [=] { write_byte(value, 0x55); }, 6);
        add("read_byte", [=] { (void)read_byte(value); }, 6);
    }
    for (std::int32_t value : {INT_MIN, INT_MAX, -1, 256})  // any value: its low 8 bits
        add("write_byte value", [=] { write_byte(0, value); }, 0);
    // The first two lie at the edge of 32 bits: 2147483647.5 is half above the largest value, and
    // the second is just past halfway from -2147483648 to -2147483649, so its nearest integer no
    // longer fits.
    const double beyond[] = {2147483647.5, -2147483648.5000005, 1e19, -1e19, std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (double value : beyond)
        add("round_to_integer", [=] { (void)round_to_integer(value); }, 6);
    // Numbers below 1 are refused by raise_failure itself, so failure 5 is held instead of the
    // number passed.
    for (std::int32_t number : {0, -1, INT_MIN})
        add("raise_failure", [=] { raise_failure(number); }, 5);
    return cases;
}

class failure_paths : public quarnelo::testing::runtime_fixture {
protected:
    // The cursor, segment and text are set to chosen values, so that a failing call which cleared
    // or moved them would show.
    void SetUp() override {
        runtime_fixture::SetUp();
        select_segment(0xB800);
        set_cursor(7, 9);
        print_text("marker");
    }
    struct snapshot {
        std::vector<std::uint8_t> memory;
        detail::screen_state screen;
        std::atomic<std::uint8_t>* segment_base;
    };
    static snapshot take() {
        snapshot s{std::vector<std::uint8_t>(detail::memory_size), detail::screen(), detail::program.segment_base};
        for (std::uint32_t a = 0; a < detail::memory_size; ++a)
            s.memory[a] = detail::peek(a);
        return s;
    }
    static void expect_unchanged(const snapshot& before) {
        const snapshot now = take();
        // Compared as one truth value, so a mismatch does not print the whole memory.
        EXPECT_TRUE(now.memory == before.memory);
        EXPECT_EQ(now.screen.row, before.screen.row);
        EXPECT_EQ(now.screen.column, before.screen.column);
        EXPECT_EQ(now.screen.move_held, before.screen.move_held);
        EXPECT_EQ(now.segment_base, before.segment_base);
    }
};

TEST_F(failure_paths, each_failure_changes_nothing_and_yes_goes_on) {
    int tried = 0;
    for (const call_case& c : range_cases()) {
        SCOPED_TRACE(c.name);
        ++tried;
        if (c.failure == 0) {
            c.call();
            EXPECT_EQ(held_failure(), 0);
            EXPECT_FALSE(events_pending());
            continue;
        }
        // Taken anew for each case, because accepted calls before it may have moved the cursor or
        // segment.
        const snapshot before = take();
        c.call();
        EXPECT_EQ(held_failure(), c.failure);
        EXPECT_TRUE(events_pending());
        // Compared while the failure is still held, before check_events deals with it.
        expect_unchanged(before);
        front.answers = {answer::yes};
        check_events(14);
        EXPECT_EQ(held_failure(), 0);
        EXPECT_FALSE(events_pending());
        // The program goes on: the next statement works.
        write_byte(2, 'g');
        EXPECT_EQ(read_byte(2), 'g');
        // Puts the segment and cursor back for the cases that follow.
        select_segment(0xB800);
        set_cursor(7, 9);
    }
    std::printf("argument cases tried: %d\n", tried);
}

TEST_F(failure_paths, each_failure_answered_no_ends_the_program_with_status_0) {
    for (const call_case& c : range_cases()) {
        if (c.failure == 0)
            continue;
        SCOPED_TRACE(c.name);
        c.call();
        front.answers = {answer::no};
        // After no, check_events must leave by the exception; a plain return is reported as an
        // error.
        try {
            check_events(3);
            ADD_FAILURE() << "check_events returned after No";
        } catch (const detail::program_ended& end) {
            EXPECT_EQ(end.status, 0);
        }
        detail::reset_runtime(&front);
    }
}

}  // namespace
