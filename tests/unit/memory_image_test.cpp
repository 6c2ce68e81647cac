// SPDX-License-Identifier: GPL-2.0-or-later
// The memory image, the segment window and the byte operations' ranges.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "screen_runtime/core/layout.hpp"
#include "tests/support/runtime_fixture.hpp"

namespace {

using namespace screen_runtime;
using detail::peek;
using detail::poke;
using quarnelo::testing::runtime_fixture;

using memory_image = runtime_fixture;

// Checks the image as the fixture hands it over, before the test has written anything. Zeroes are
// expected everywhere except the text pages and the two keyboard buffer pointers.
TEST_F(memory_image, starts_zeroed_with_blank_text_pages) {
    // The BIOS data area holds nothing the runtime does not keep live: no
    // video mode, screen size or key buffer bounds (449h-44Dh, 480h-484h).
    for (std::uint32_t address : {0x449u, 0x44Au, 0x44Bu, 0x44Cu, 0x44Du, 0x480u, 0x481u, 0x482u,
                                  0x483u, 0x484u, 0x400u, 0x4FFu})
        EXPECT_EQ(peek(address), 0) << std::hex << address;
    // 0xB7FFF and 0xC8000 sit just below and just above the 64 KB text area. 0x10FFEF is the
    // highest address a segment and offset can form: 0xFFFF * 16 + 0xFFFF.
    for (std::uint32_t address : {0x500u, 0xB7FFFu, 0xC8000u, 0x10FFEFu, 0xA0000u})
        EXPECT_EQ(peek(address), 0) << std::hex << address;
    // Text memory is pairs of character and attribute, hence the step of 2: a blank (20h) in light
    // grey on black (07h).
    for (std::uint32_t offset = 0; offset < 0x10000; offset += 2) {
        ASSERT_EQ(peek(0xB8000 + offset), 0x20) << std::hex << offset;
        ASSERT_EQ(peek(0xB8001 + offset), 0x07) << std::hex << offset;
    }
    // Equal head and tail pointers mean an empty key buffer.
    EXPECT_EQ(detail::peek_word(0x41A), 0x1E);
    EXPECT_EQ(detail::peek_word(0x41C), 0x1E);
}

// linear is (segment mod 65536) * 16 + (offset mod 65536). For -18432:3679 the segment becomes
// 47104, or 0xB800, and 0xB8000 + 0xE5F gives 0xB8E5F. The sum itself does not wrap at 1 MB, so
// 0xFFFF:0xFFFF reaches 0x10FFEF.
struct window_case {
    std::int32_t segment;
    std::int32_t offset;
    std::uint32_t linear;
};

// Both arguments are taken modulo 65536, so negative values wrap to the top.
const window_case window_cases[] = {
    {-18432, 0, 0xB8000},       {0xB800, 0, 0xB8000},         {-18432, 640, 0xB8280},
    {-18432, 3679, 0xB8E5F},    {0, 0, 0},                    {0, -1, 0xFFFF},
    {0, -65536, 0},             {0, 65535, 0xFFFF},           {0xFFFF, 0xFFFF, 0x10FFEF},
    {-1, -1, 0x10FFEF},         {-65536, 0x10, 0x10},         {65535, 0x10, 0x100000},
    {0x40, 0x1A, 0x41A},        {0xB800, -32768, 0xB8000 + 0x8000},
};

TEST_F(memory_image, segment_window_wraps_modulo_65536) {
    for (const window_case& c : window_cases) {
        SCOPED_TRACE(testing::Message() << c.segment << ":" << c.offset);
        select_segment(c.segment);
        // Linear address 0 has no neighbour below and the last byte of the image has none above,
        // so both peeks are guarded.
        const std::uint8_t before_below = c.linear ? peek(c.linear - 1) : 0;
        const std::uint8_t before_above = c.linear + 1 < detail::memory_size ? peek(c.linear + 1) : 0;
        write_byte(c.offset, 0x1234A5);  // only the low 8 bits are stored
        EXPECT_EQ(peek(c.linear), 0xA5);
        EXPECT_EQ(read_byte(c.offset), 0xA5);
        // Canaries: the neighbours stay as they were.
        if (c.linear) {
            EXPECT_EQ(peek(c.linear - 1), before_below);
        }
        if (c.linear + 1 < detail::memory_size) {
            EXPECT_EQ(peek(c.linear + 1), before_above);
        }
        EXPECT_EQ(held_failure(), 0);
    }
}

// Offsets from -65536 to 65535 wrap; 65536 and -65537 are the first values refused on either side.
TEST_F(memory_image, offsets_outside_the_range_raise_overflow_and_touch_nothing) {
    select_segment(0xB800);
    for (std::int32_t offset : {-65537, 65536, INT_MIN, INT_MAX, 100000, -100000}) {
        SCOPED_TRACE(offset);
        // Plants a marker where the offset would land if it were wrapped instead of refused: 65536
        // maps to 0 and -65537 to 0xFFFF. A write that slipped through would replace 0x5A with
        // 0x11.
        poke(0xB8000 + (static_cast<std::uint32_t>(offset) & 0xFFFF), 0x5A);
        write_byte(offset, 0x11);
        EXPECT_EQ(held_failure(), 6);
        EXPECT_EQ(peek(0xB8000 + (static_cast<std::uint32_t>(offset) & 0xFFFF)), 0x5A);
        pass_statement();
        EXPECT_EQ(read_byte(offset), 0);
        EXPECT_EQ(held_failure(), 6);
        pass_statement();
    }
}

TEST_F(memory_image, a_failed_segment_selection_keeps_the_segment) {
    select_segment(0xB800);
    for (std::int32_t segment : {65536, -65537, INT_MIN, INT_MAX}) {
        select_segment(segment);
        EXPECT_EQ(held_failure(), 6) << segment;
        pass_statement();
        // Offset 0 must still resolve to 0xB8000, the segment chosen before the loop.
        write_byte(0, 0x42);
        EXPECT_EQ(peek(0xB8000), 0x42) << segment;
    }
}

// 0.49999999999999994 is the largest double below 0.5; adding 0.5 and truncating would give 1.
// -2147483648.5 is a tie whose even neighbour is INT_MIN, so it still fits.
TEST(round_to_integer, nearest_with_ties_to_even) {
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {0.5, 0},       {1.5, 2},       {2.5, 2},        {-0.5, 0},          {-1.5, -2},
        {-2.5, -2},     {0.49999999999999994, 0},        {3679.0, 3679},     {255.0, 255},
        {1e-300, 0},    {-0.0, 0},      {2147483647.0, INT_MAX},             {-2147483648.0, INT_MIN},
        {2147483647.4, INT_MAX},        {-2147483648.5, INT_MIN},            {7.5, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(round_to_integer(c.value), c.expected) << c.value;
}

// The limit applies to the rounded value: 2147483647.5 ties to the even 2147483648, which no
// longer fits, while 2147483647.4 in the test above does.
TEST_F(memory_image, round_to_integer_outside_32_bits_raises_overflow) {
    for (double value : {2147483647.5, 2147483648.0, -2147483649.0, 1e300, -1e300,
                         std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(round_to_integer(value), 0) << value;
        EXPECT_EQ(held_failure(), 6) << value;
        pass_statement();
    }
}

}  // namespace
