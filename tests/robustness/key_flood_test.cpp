// SPDX-License-Identifier: GPL-2.0-or-later
// Ten thousand key presses during a sweep: the queue keeps the first fifteen.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/run.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/pc_keyboard.hpp"
#include "screen_runtime/runtime.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/page.hpp"
#include "tests/support/test_frontend.hpp"

namespace {

using namespace screen_runtime;
using namespace quarnelo::testing;

// Presses ten thousand keys from the user's side while the program sweeps the screen memory, then
// checks that the first fifteen were kept in order. The two atomics are the handshake: the flood
// waits for sweeping, and the sweep goes on until flooded is set. The program's side fills
// queued_at_key_wait and keys_read, and the test reads them after run_on has returned.
std::atomic<bool> sweeping{false};
std::atomic<bool> flooded{false};
int queued_at_key_wait = -1;
std::vector<std::string> keys_read;

void test(std::uint32_t statement) {
    if (events_pending())
        check_events(statement);
}

// A sweep that lasts until the flood is over, then the key wait.
void flooded_run() {
    select_segment(0xB800);
    sweeping = true;
    while (!flooded) {
        for (int offset = 640; offset < 3680; ++offset) {
            test(1);
            write_byte(offset, offset);
            test(2);
            (void)read_byte(offset);
            test(3);
        }
    }
    // Counted before the first read_key, which would take a key off the queue.
    queued_at_key_wait = detail::queued_keys();
    for (Text key; !(key = read_key()).empty();) {
        keys_read.push_back(key.bytes());
        test(4);
    }
    end_program();
}

// The letters repeat after 26, so the first fifteen are A to O; the last fifteen would start at i
// = 9985, a B, and fail the check.
std::uint8_t flood_character(int i) { return static_cast<std::uint8_t>('A' + i % 26); }

TEST(key_flood, the_queue_keeps_the_first_fifteen_and_nothing_breaks) {
    fake_clock clock;
    test_frontend front;
    front.user = [](host& h) {
        ASSERT_TRUE(eventually([] { return sweeping.load(); }));
        for (int i = 0; i < 10'000; ++i)
            h.press_key(flood_character(i), scan_code_for_character(flood_character(i)));
        flooded = true;
        // The last key waits for the prompt, so the reading loop cannot take it.
        ASSERT_TRUE(eventually([] { return row_text(25) == "Press any key to continue"; }));
        h.press_key('z', 0x2C);
    };
    EXPECT_EQ(run_on(front, clock, flooded_run), 0);
    EXPECT_EQ(queued_at_key_wait, 15);
    ASSERT_EQ(keys_read.size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(keys_read[i], std::string(1, static_cast<char>(flood_character(i))));
}

}  // namespace
