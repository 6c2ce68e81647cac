// SPDX-License-Identifier: GPL-2.0-or-later
// The housekeeping thread's frames: what the program writes reaches the front
// end without a lock, blinking follows the clock, and a pause freezes it all.
#include <gtest/gtest.h>

#include <atomic>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/run.hpp"
#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/runtime.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/test_frontend.hpp"

namespace {

using namespace screen_runtime;
using namespace quarnelo::testing;

std::atomic<bool> page_written{false};

// Writes one blinking cell, then keeps writing the rest of row 5 while it
// waits for a key, so the page changes under the builder's feet.
void writing_run() {
    select_segment(0xB800);
    write_byte(0, 'B');
    write_byte(1, 0x9E);  // yellow on blue, blinking
    page_written = true;
    for (int round = 0;; ++round) {
        for (int offset = 640; offset < 800; ++offset) {
            write_byte(offset, round + offset);
            if (events_pending())
                check_events(1);
        }
        if (!read_key().empty())
            break;
    }
    end_program();
}

TEST(frames, show_the_page_blink_with_the_clock_and_freeze_while_paused) {
    fake_clock clock;
    test_frontend front;
    front.pixels = true;
    front.user = [&clock](host& h) {
        frame seen;
        const auto next_frame = [&h, &seen] { return h.take_frame(seen); };
        ASSERT_TRUE(eventually([] { return page_written.load(); }));
        ASSERT_TRUE(eventually([&] { return next_frame() && seen.cells[0] == 'B'; }));
        ASSERT_EQ(seen.pixels.size(), 640u * 400u);
        const bool phase = seen.blink_visible;
        // Row 0 of the glyph cell: its background is blue in either phase.
        EXPECT_EQ(seen.pixels[0], text_palette[1]);

        clock.advance_ms(250);
        ASSERT_TRUE(eventually([&] { return next_frame() && seen.blink_visible != phase; }));

        h.press_pause();
        ASSERT_TRUE(eventually([&h] { return h.paused(); }));
        // A frame that was under way when the pause came may still arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        next_frame();
        const std::uint64_t frozen = seen.serial;
        clock.advance_ms(250);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(next_frame());
        EXPECT_EQ(seen.serial, frozen);

        h.press_key('x', 0x2D);  // ends the pause and is swallowed
        ASSERT_TRUE(eventually([&] { return next_frame() && seen.serial > frozen; }));
        h.press_key('y', 0x15);  // ends the key wait
        ASSERT_TRUE(eventually([&] { return next_frame() && seen.cells[24 * 160] == 'P'; }));
        h.press_key('z', 0x2C);  // ends the end prompt
    };
    EXPECT_EQ(run_on(front, clock, writing_run), 0);
}

}  // namespace
