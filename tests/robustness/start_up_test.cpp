// SPDX-License-Identifier: GPL-2.0-or-later
// A run's start-up, in process: the front end starts first, then the wait for
// the wall-clock second, which a close ends before the program starts; what
// happens meanwhile does not reach the program. And what the front end throws
// ends nothing with an uncaught exception.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/run.hpp"
#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/state.hpp"
#include "screen_runtime/runtime.hpp"
#include "tests/support/page.hpp"

namespace {

using namespace screen_runtime;
using namespace quarnelo::testing;

// A clock that starts at 12:00:00.400 and calls `during_wait` once, when the
// start-up wait has slept 100 ms of its 600.
class start_clock final : public time_source {
public:
    std::function<void()> during_wait;
    std::int64_t elapsed_ms() override { return elapsed_; }
    std::int64_t local_second_of_day() override { return (start_ms_ + elapsed_) / 1000; }
    void sleep_ms(int duration_ms) override {
        elapsed_ += duration_ms;
        if (elapsed_ >= 100 && during_wait)
            std::exchange(during_wait, nullptr)();
    }

private:
    static constexpr std::int64_t start_ms_ = 12 * 3600 * 1000 + 400;
    std::int64_t elapsed_ = 0;
};

// What the front end saw, in order, and what it throws where.
class recording_frontend final : public frontend {
public:
    std::vector<std::string> steps;
    std::function<void(host&)> on_start, on_run;

    std::string start(host& h) override {
        steps.push_back("start");
        if (on_start)
            on_start(h);
        return {};
    }
    void run(host& h) override {
        steps.push_back("run");
        if (on_run)
            on_run(h);
        while (!h.program_has_ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void wake() override {}
    answer ask_yes_no(const std::string&, const std::string&) override { return answer::no; }
    void show_critical(const char* title, const char* text) noexcept override {
        std::fprintf(stderr, "critical box: %s: %s\n", title, text);
    }
    void stop() override { steps.push_back("stop"); }
    bool wants_pixels() const override { return false; }
};

struct first_moment {
    bool ran = false;
    int queued_keys = -1;
    std::int64_t ms_of_day = -1;
    std::string row_1;
} seen;

void note_the_first_moment() {
    seen.ran = true;
    seen.queued_keys = detail::queued_keys();
    seen.ms_of_day = detail::ms_since_midnight();
    seen.row_1 = row_text(1);
}

void noting_program() {
    note_the_first_moment();
    end_program();  // the close or the end of input ends it
}

class start_up : public ::testing::Test {
protected:
    void SetUp() override { seen = {}; }
    start_clock clock;
    recording_frontend front;
};

TEST_F(start_up, a_close_during_the_wait_ends_the_run_before_the_program_starts) {
    clock.during_wait = [] { the_host().request_close(); };
    EXPECT_EQ(run_on(front, clock, noting_program), 0);
    EXPECT_FALSE(seen.ran);
    EXPECT_EQ(front.steps, (std::vector<std::string>{"start", "stop"}));
    EXPECT_LE(clock.elapsed_ms(), 101);  // the wait ended on the close, not at the second
    EXPECT_FALSE(the_host().close_requested());  // a later run starts afresh
}

TEST_F(start_up, keys_pressed_before_the_second_changes_do_not_reach_the_program) {
    front.on_start = [this](host& h) {
        h.press_key('a', 0x1E);
        EXPECT_EQ(clock.elapsed_ms(), 0);  // the front end starts before the wait
    };
    clock.during_wait = [] { the_host().press_key('b', 0x30); };
    front.on_run = [](host& h) { h.end_of_input(); };
    EXPECT_EQ(run_on(front, clock, noting_program), 0);
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.queued_keys, 0);
    EXPECT_EQ(seen.ms_of_day, (12 * 3600 + 1) * 1000);  // the time recorded at the new second
    EXPECT_EQ(seen.row_1, "");
    EXPECT_EQ(front.steps, (std::vector<std::string>{"start", "run", "stop"}));
}

// Death tests: the critical error ends the process.
class start_up_failures : public start_up {
protected:
    void SetUp() override {
        start_up::SetUp();
#if defined(QUARNELO_UNDER_EMULATOR)
        GTEST_FLAG_SET(death_test_style, "fast");  // a foreign binary cannot exec itself
#else
        GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    }
};

TEST_F(start_up_failures, no_memory_or_threads_in_the_front_end_is_the_out_of_memory_report) {
    const std::function<void(host&)> throws[] = {
        [](host&) { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
        [](host&) { throw std::system_error(std::make_error_code(std::errc::not_enough_memory)); },
        [](host&) { throw std::bad_alloc(); },
    };
    for (const auto& failure : throws) {
        for (const bool in_start : {true, false}) {
            SCOPED_TRACE(in_start ? "in start" : "in run");
            EXPECT_EXIT(
                {
                    (in_start ? front.on_start : front.on_run) = failure;
                    run_on(front, clock, noting_program);
                },
                ::testing::ExitedWithCode(0), "critical box: Critical Error #7: Out of memory");
        }
    }
}

TEST_F(start_up_failures, any_other_exception_is_an_internal_error_with_its_status) {
    front.on_run = [](host&) { throw std::runtime_error("the display went away"); };
    ::testing::internal::CaptureStderr();
    const int status = run_on(front, clock, noting_program);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, internal_error_status) << errors;
    EXPECT_EQ(errors, "quarnelo: internal error: the display went away\n");
    EXPECT_TRUE(seen.ran);  // the program had started; the run still ended it
    // Its end is the runtime's failure, not the close that stopped the program.
    EXPECT_EQ(detail::noted_run_end(), run_end::internal_error);
    EXPECT_EQ(front.steps, (std::vector<std::string>{"start", "run", "stop"}));

    front.steps.clear();
    front.on_run = nullptr;
    front.on_start = [](host&) { throw std::logic_error("no such screen"); };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_on(front, clock, noting_program), internal_error_status);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quarnelo: internal error: no such screen\n");
    EXPECT_EQ(front.steps, (std::vector<std::string>{"start"}));
}

}  // namespace
