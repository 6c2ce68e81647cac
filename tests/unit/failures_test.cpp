// SPDX-License-Identifier: GPL-2.0-or-later
// Failures held to the end of their statement, their reports, and the event
// check's other causes: a close request and a pause.
#include <gtest/gtest.h>

#include <thread>

#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/state.hpp"
#include "tests/support/page.hpp"
#include "tests/support/runtime_fixture.hpp"

namespace {

using namespace screen_runtime;
using detail::program_ended;
using quarnelo::testing::row_text;

// Exercises the gap between a failure being raised and the check that reports it, along with close
// requests, pauses and the prompt at the program's end. A test raises its cause, queues the user's
// answers in `front` beforehand, then runs `check`, which turns the program's end into a plain
// status. Where the runtime blocks waiting for the user, a second thread supplies the key or the
// close request.
class failures : public quarnelo::testing::runtime_fixture {
protected:
    // Runs check_events and returns the exit status, or -1 when it returned.
    int check(std::uint32_t statement) {
        try {
            check_events(statement);
        } catch (const program_ended& end) {
            return end.status;
        }
        // No test here expects an exit status of -1, so it can stand for a check that returned and
        // let the program go on.
        return -1;
    }
};

TEST_F(failures, only_the_first_failure_of_a_statement_counts) {
    set_cursor(0, 0);
    select_segment(70000);
    EXPECT_TRUE(events_pending());
    // The answer has to be queued first, because the box is shown and answered inside the check.
    front.answers = {answer::yes};
    EXPECT_EQ(check(14), -1);
    // Two failing calls but one box, and its number comes from the first.
    ASSERT_EQ(front.boxes().size(), 1u);
    EXPECT_EQ(front.boxes()[0].title, "Unhandled Error #5");
    EXPECT_FALSE(events_pending());
}

TEST_F(failures, while_held_the_rest_of_the_statement_does_nothing) {
    // Segment 0xB800 with offset 0 is address 0xB8000, the one that peek reads below.
    select_segment(0xB800);
    write_byte(0, 'k');
    set_cursor(3, 3);
    // From here until pass_statement, writes, printing and cursor moves have no effect, and reads
    // return zero or empty text.
    raise_failure(6);
    write_byte(0, 'x');
    print_text("lost");
    end_line();
    set_cursor(9, 9);
    EXPECT_EQ(read_byte(0), 0);
    EXPECT_EQ(read_time_of_day(), 0.0f);
    EXPECT_EQ(read_key(), Text());
    // peek looks at memory directly; read_byte would give 0 here whatever the byte holds.
    EXPECT_EQ(detail::peek(0xB8000), 'k');
    EXPECT_EQ(row_text(3), "");
    EXPECT_EQ(detail::screen().row, 3);
    // Ends the hold without a box or an answer, unlike check_events.
    pass_statement();
    EXPECT_EQ(read_byte(0), 'k');  // the next statement runs normally
    EXPECT_NE(read_time_of_day(), 0.0f);
}

TEST_F(failures, report_boxes_name_the_failure_and_the_statement) {
    // Zero and negative numbers are reported as error 5. Numbers without a text of their own keep
    // their value, up to the largest 32-bit one, and read "Unprintable error".
    const struct {
        std::int32_t raised;
        std::uint32_t statement;
        const char* title;
        const char* text;
    } cases[] = {
        {5, 14, "Unhandled Error #5", "Line: 14 (in main module)\nIllegal function call\nContinue?"},
        {6, 2, "Unhandled Error #6", "Line: 2 (in main module)\nOverflow\nContinue?"},
        {0, 23, "Unhandled Error #5", "Line: 23 (in main module)\nIllegal function call\nContinue?"},
        {-7, 1, "Unhandled Error #5", "Line: 1 (in main module)\nIllegal function call\nContinue?"},
        {7, 9, "Unhandled Error #7", "Line: 9 (in main module)\nOut of memory\nContinue?"},
        {11, 9, "Unhandled Error #11", "Line: 9 (in main module)\nDivision by zero\nContinue?"},
        {255, 3, "Unhandled Error #255", "Line: 3 (in main module)\nUnprintable error\nContinue?"},
        {2147483647, 3, "Unhandled Error #2147483647", "Line: 3 (in main module)\nUnprintable error\nContinue?"},
    };
    for (const auto& c : cases) {
        raise_failure(c.raised);
        front.answers = {answer::yes};
        EXPECT_EQ(check(c.statement), -1);
        ASSERT_FALSE(front.boxes().empty());
        // The boxes pile up over the loop, so the newest is at the back.
        EXPECT_EQ(front.boxes().back().title, c.title);
        EXPECT_EQ(front.boxes().back().text, c.text);
    }
}

TEST_F(failures, no_ends_the_program_with_status_0) {
    raise_failure(5);
    front.answers = {answer::no};
    // Closing the box counts as No: both give status 0.
    EXPECT_EQ(check(4), 0);
    raise_failure(5);
    front.answers = {answer::closed};
    EXPECT_EQ(check(4), 0);
}

TEST_F(failures, a_close_request_ends_the_program_at_the_next_check) {
    EXPECT_FALSE(events_pending());
    the_host().request_close();
    EXPECT_TRUE(events_pending());
    EXPECT_EQ(check(13), 0);
    EXPECT_TRUE(front.boxes().empty());
}

TEST_F(failures, a_close_request_wins_over_a_held_failure) {
    raise_failure(5);
    the_host().request_close();
    // No answer is queued, since the close request ends the program before the held failure can
    // show its box.
    EXPECT_EQ(check(13), 0);
    EXPECT_TRUE(front.boxes().empty());
}

TEST_F(failures, a_pause_holds_the_check_until_a_key_which_is_swallowed) {
    the_host().press_pause();
    EXPECT_TRUE(events_pending());
    // The check blocks this thread, so the key has to come from another; the delay gives the check
    // time to start waiting.
    std::thread user([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        the_host().press_key('q', 0x10);
    });
    EXPECT_EQ(check(13), -1);
    // Join before leaving the test: destroying a std::thread that is still joinable terminates the
    // process.
    user.join();
    EXPECT_FALSE(the_host().paused());
    EXPECT_EQ(read_key(), Text());  // swallowed
    EXPECT_FALSE(events_pending());
}

TEST_F(failures, a_close_during_a_pause_ends_the_program) {
    the_host().press_pause();
    std::thread user([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        the_host().request_close();
    });
    EXPECT_EQ(check(13), 0);
    user.join();
}

TEST_F(failures, the_end_prompt_discards_queued_keys_and_waits_for_a_new_one) {
    set_cursor(25, 1);
    // Fills the row so that leftovers would show: the prompt is 25 characters long, and the other
    // 55 columns must come out blank.
    print_text(Text(std::string(80, '#')));
    the_host().press_key('a', 0x1E);
    the_host().press_key('b', 0x30);
    std::thread user([] {
        // Waits until the prompt has emptied the queue. A 'c' pressed earlier could be discarded
        // with 'a' and 'b', leaving end_program waiting for a key that never comes.
        ASSERT_TRUE(quarnelo::testing::eventually([] { return detail::queued_keys() == 0; }));
        the_host().press_key('c', 0x2E);
    });
    int status = -1;
    try {
        end_program();
    } catch (const program_ended& end) {
        status = end.status;
    }
    user.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row_text(25), "Press any key to continue");
    EXPECT_EQ(quarnelo::testing::attribute_at(25, 80), 0x07);
}

TEST_F(failures, the_end_prompt_ends_on_a_close_request) {
    std::thread user([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        the_host().request_close();
    });
    EXPECT_THROW(end_program(), program_ended);
    user.join();
}

}  // namespace
