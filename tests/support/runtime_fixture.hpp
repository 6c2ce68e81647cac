// SPDX-License-Identifier: GPL-2.0-or-later
// Operations called straight from the test thread on a fresh runtime, with a
// fake clock and a scripted front end.
#pragma once

#include <gtest/gtest.h>

#include "screen_runtime/core/state.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/test_frontend.hpp"

namespace quarnelo::testing {

class runtime_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        screen_runtime::detail::align_clock(clock);
        screen_runtime::detail::reset_runtime(&front);
    }
    void TearDown() override { screen_runtime::detail::reset_runtime(nullptr); }

    // The number of the held failure, 0 when none is held.
    static std::int32_t held_failure() {
        return screen_runtime::detail::program.failure_held ? screen_runtime::detail::program.held_failure : 0;
    }
    // Ends the statement: lets a held failure pass as if answered Yes.
    void pass_statement(std::uint32_t statement = 1) {
        front.answers.push_back(screen_runtime::answer::yes);
        if (screen_runtime::events_pending())
            screen_runtime::check_events(statement);
    }

    fake_clock clock;
    test_frontend front;
};

}  // namespace quarnelo::testing
