// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS-layout key queue and the key read.
#include <gtest/gtest.h>

#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/layout.hpp"
#include "tests/support/runtime_fixture.hpp"

namespace {

using namespace screen_runtime;
using detail::peek;
using detail::peek_word;

using key_queue = quarnelo::testing::runtime_fixture;

// Tests the keyboard queue as it lies in emulated low memory: a head word at 0x41A, a tail word at
// 0x41C, and two-byte entries from 0x41E, character first and scan code second. Keys enter through
// press_key and leave through read_key in the same order, while peek shows the memory between.
TEST_F(key_queue, entries_sit_where_a_pc_keeps_them) {
    the_host().press_key('a', 0x1E);
    the_host().press_key(0, 0x3B);  // F1
    EXPECT_EQ(peek_word(0x41A), 0x1E);
    // Head and tail are offsets from 0x400: two entries of two bytes move the tail from 0x1E to
    // 0x22.
    EXPECT_EQ(peek_word(0x41C), 0x22);
    EXPECT_EQ(peek(0x41E), 'a');
    EXPECT_EQ(peek(0x41F), 0x1E);
    EXPECT_EQ(peek(0x420), 0);
    EXPECT_EQ(peek(0x421), 0x3B);
    EXPECT_EQ(read_key(), Text("a"));
    EXPECT_EQ(peek_word(0x41A), 0x20);
}

TEST_F(key_queue, holds_fifteen_presses_and_drops_the_rest) {
    for (int i = 0; i < 20; ++i)
        the_host().press_key(static_cast<std::uint8_t>('A' + i), 0x1E);
    // The buffer spans 0x1E to 0x3E, 16 slots. One stays free, since equal head and tail mean
    // empty.
    EXPECT_EQ(detail::queued_keys(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(read_key(), Text(std::string(1, static_cast<char>('A' + i))));
    EXPECT_EQ(read_key(), Text());
}

TEST_F(key_queue, wraps_around_the_end_of_its_buffer) {
    // Forty rounds pass the 16 slots twice and end 8 slots into the third lap.
    for (int round = 0; round < 40; ++round) {
        the_host().press_key(static_cast<std::uint8_t>('0' + round % 10), 0x0B);
        ASSERT_EQ(read_key(), Text(std::string(1, static_cast<char>('0' + round % 10))));
        const std::uint16_t head = peek_word(0x41A);
        ASSERT_TRUE(head >= 0x1E && head < 0x3E && head % 2 == 0) << head;
    }
}

TEST_F(key_queue, read_key_texts) {
    // Character 0 or 0xE0 with a scan code reads as a NUL plus that code; 0xE0 with scan code 0 is
    // an ordinary character.
    const struct {
        std::uint8_t character, scan_code;
        std::string text;
    } cases[] = {
        {'x', 0x2D, "x"},
        {0x0D, 0x1C, "\r"},
        {0x1B, 0x01, "\x1b"},
        {0, 0x48, std::string("\0\x48", 2)},     // Up
        {0xE0, 0x4B, std::string("\0\x4B", 2)},  // grey Left
        {0xE0, 0x00, "\xE0"},                    // the character alpha typed with Alt+224
        {0, 0x1E, std::string("\0\x1E", 2)},     // Alt+A
        {0x82, 0, "\x82"},
    };
    for (const auto& c : cases) {
        the_host().press_key(c.character, c.scan_code);
        EXPECT_EQ(read_key().bytes(), c.text);
    }
}

TEST_F(key_queue, an_ended_key_source_turns_an_empty_read_into_a_close) {
    the_host().press_key('k', 0x25);
    the_host().end_of_input();
    EXPECT_EQ(read_key(), Text("k"));
    // The end of input alone requests nothing; the close comes from the read that finds no key.
    EXPECT_FALSE(events_pending());
    EXPECT_EQ(read_key(), Text());
    EXPECT_TRUE(events_pending());
    EXPECT_TRUE(the_host().close_requested());
}

TEST_F(key_queue, nonsense_in_the_queue_words_empties_the_queue) {
    the_host().press_key('a', 0x1E);
    // 0x1234 lies outside the buffer's offsets, so the waiting 'a' is dropped and the queue works
    // again for 'b'.
    detail::poke_word(0x41A, 0x1234);
    EXPECT_EQ(read_key(), Text());
    the_host().press_key('b', 0x30);
    EXPECT_EQ(read_key(), Text("b"));
}

}  // namespace
