// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/cp437.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace screen_runtime {
namespace {

// Checks the conversions between code page 437 bytes, Unicode characters and UTF-8 text. Most
// tests walk a table that pairs an input with its expected result, and the failure message names
// the case. The page-row tests build an 80-cell row with make_row and convert it through row_text,
// which also checks that the conversion stays inside its buffer. The last test covers the reverse
// path, reading UTF-8 bytes back into characters.
struct code_case {
    std::uint8_t code;
    char32_t unicode;
};

constexpr code_case code_cases[] = {
    {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x07, U'\u2022'},
    {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x1B, U'\u2190'},
    {0x1C, U'\u221F'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
    {0x5C, U'\\'},     {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
    {0x9B, U'\u00A2'}, {0x9E, U'\u20A7'}, {0x9F, U'\u0192'}, {0xA9, U'\u2310'},
    {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
    {0xCE, U'\u256C'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE0, U'\u03B1'},
    {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xE6, U'\u00B5'}, {0xEC, U'\u221E'},
    {0xF0, U'\u2261'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFC, U'\u207F'},
    {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
};

TEST(cp437, codes_map_to_display_characters) {
    for (const code_case& c : code_cases) {
        // The cast to int prints the code as a number; a uint8_t would stream as a raw character.
        EXPECT_EQ(cp437_to_unicode(c.code), c.unicode) << "code " << int(c.code);
    }
}

TEST(cp437, every_code_but_0_round_trips) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 1; code < 256; ++code) {
        const auto back = unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(code)));
        // Must be an ASSERT: the next line dereferences the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(back.has_value()) << "code " << code;
        EXPECT_EQ(*back, code);
    }
    // Code 0 shares the space's character; typing a space must give 32.
    EXPECT_EQ(unicode_to_cp437(U' '), 0x20);
    // The no-break space is a character apart from the plain space, so it keeps code 255 and does
    // not fold into 32.
    EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 0xFF);
}

// An empty `code` means the character has no place in the code page.
struct reverse_case {
    char32_t unicode;
    std::optional<std::uint8_t> code;
};

TEST(cp437, reverse_lookup_of_other_characters) {
    // Control characters have no code, although bytes 0x0D and 0x1B exist: those bytes display as
    // U+266A and U+2190. The lookup is many-to-one: U+03B2 gives 0xE1, whose own character is
    // U+00DF, and U+25B6 gives 0x10, whose own is U+25BA. Such look-alikes do not round-trip.
    const reverse_case cases[] = {
        {U'\0', std::nullopt},     {U'\r', std::nullopt},       {U'\x1B', std::nullopt},
        {U'\x7F', std::nullopt},   {U'\u00E9', 0x82},           {U'\u20AC', std::nullopt},
        {U'\u4E2D', std::nullopt}, {U'\U0001F600', std::nullopt}, {U'\u03B2', 0xE1},
        {U'\u03BC', 0xE6},         {U'\u2126', 0xEA},           {U'\u25B6', 0x10},
    };
    for (const reverse_case& c : cases) {
        EXPECT_EQ(unicode_to_cp437(c.unicode), c.code) << "U+" << std::hex << std::uint32_t(c.unicode);
    }
}

// `bytes` is a std::string, not a C string, so that the case for character 0 can hold its single
// NUL byte.
struct Utf8Case {
    char32_t c;
    std::string bytes;
};

TEST(cp437, append_utf8_encodes_each_length) {
    // The pairs 0x7F/0x80, 0x7FF/0x800 and 0xFFFF/0x10000 sit on each side of a change in length.
    // For 0x263A the bits split into 0010, 011000 and 111010, which gives E2, 98 and BA.
    const Utf8Case cases[] = {
        {0x00, std::string(1, '\0')},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x263A, "\xE2\x98\xBA"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},    // surrogate: replaced
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},  // past the last code point: replaced
    };
    for (const Utf8Case& c : cases) {
        // Starting with a character in place shows that the call appends and does not overwrite.
        std::string out = "x";
        append_utf8(out, c.c);
        EXPECT_EQ(out, "x" + c.bytes) << "U+" << std::hex << std::uint32_t(c.c);
    }
}

TEST(cp437, bytes_convert_to_utf8) {
    // The explicit length of 8 carries the string past its zero byte, which would otherwise end it
    // after "Hi". That byte comes out as a space.
    const std::string bytes("\x01Hi\0\xC9\xCD\xBB\xFF", 8);
    EXPECT_EQ(cp437_to_utf8(bytes), "\u263AHi \u2554\u2550\u2557\u00A0");
    EXPECT_EQ(cp437_to_utf8(""), "");
}

// A page row with `text` from column 0 and `fill` after it; attribute bytes
// hold letters so that reading them as characters would show.
std::array<std::uint8_t, 160> make_row(const std::string& text, std::uint8_t fill) {
    // Each of the 80 columns takes two bytes, the character at 2 * col and its attribute at 2 *
    // col + 1. Text beyond column 79 is ignored.
    std::array<std::uint8_t, 160> row{};
    for (int col = 0; col < 80; ++col) {
        const bool in_text = col < static_cast<int>(text.size());
        row[2 * col] = in_text ? static_cast<std::uint8_t>(text[col]) : fill;
        row[2 * col + 1] = static_cast<std::uint8_t>('a' + col % 26);
    }
    return row;
}

// Converts a row with room for `out_size` bytes and returns just the bytes reported as written.
// Eight '#' bytes after that room act as a guard, so even a terminating NUL written at out_size
// would fail the test.
std::string row_text(const std::array<std::uint8_t, 160>& row, std::size_t out_size = 256) {
    std::vector<char> out(out_size + 8, '#');
    const std::size_t n = page_row_to_utf8(row.data(), out.data(), out_size);
    // EXPECT is used since ASSERT needs a function that returns void.
    EXPECT_LE(n, out_size);
    for (std::size_t i = out_size; i < out.size(); ++i) {
        EXPECT_EQ(out[i], '#') << "wrote past out_size at " << i;
    }
    return std::string(out.data(), n);
}

struct row_case {
    const char* name;
    std::string text;
    std::uint8_t fill;
    std::string expected;
};

TEST(cp437, page_row_drops_trailing_blanks_only) {
    // Blank means a trailing 0x20 or 0x00, in any mix: after "Hi" come four such bytes and 74
    // zeros of fill, all dropped. 0xFF looks blank but is kept, and blanks before a visible
    // character stay, as the 79 spaces of the last case show.
    const row_case cases[] = {
        {"all spaces", "", 0x20, ""},
        {"all zero", "", 0x00, ""},
        {"spaces then text", "  x", 0x20, "  x"},
        {"text then zeros", "Hello", 0x00, "Hello"},
        {"mixed trailing blanks", std::string("Hi \0 \0", 6), 0x00, "Hi"},
        {"interior zero shows as space", std::string("a\0b", 3), 0x20, "a b"},
        {"trailing no-break space kept", "a\xFF", 0x20, "a\u00A0"},
        {"graphics converted", "\xC9\xCD\xBB", 0x20, "\u2554\u2550\u2557"},
        {"full row", "", 'X', std::string(80, 'X')},
        {"last column only", std::string(79, ' ') + "\x01", 0x20, std::string(79, ' ') + "\u263A"},
    };
    for (const row_case& c : cases) {
        EXPECT_EQ(row_text(make_row(c.text, c.fill)), c.expected) << c.name;
    }
}

TEST(cp437, page_row_of_widest_characters_fits_240_bytes) {
    const auto row = make_row("", 0xCE);  // each a 3-byte box-drawing cross
    std::string expected;
    for (int i = 0; i < 80; ++i) expected += "\u256C";
    // 80 characters of 3 bytes fill the 240 exactly, so a conversion that wanted a spare byte
    // would lose the last one.
    EXPECT_EQ(row_text(row, 240), expected);
}

TEST(cp437, page_row_stops_at_whole_characters) {
    // 'a' is 1 byte, the e-acute 2 and the box corner 3.
    const auto row = make_row("a\x82\xC9z", 0x20);
    // The running lengths are 1, 3, 6 and 7 bytes. With 5 bytes, 2 remain after the e-acute, too
    // few for the corner; the 'z' would fit, yet the output stops there and does not skip ahead.
    const struct {
        std::size_t out_size;
        std::string expected;
    } cases[] = {
        {0, ""},
        {1, "a"},
        {2, "a"},
        {3, "a\u00E9"},
        {5, "a\u00E9"},
        {6, "a\u00E9\u2554"},
        {7, "a\u00E9\u2554z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row_text(row, c.out_size), c.expected) << "out_size " << c.out_size;
    }
}

// The one UTF-8 reader the front ends share: each well-formed character
// whole, and one U+FFFD a byte for whatever is not one, the rest still read.
TEST(cp437, utf8_is_read_a_character_at_a_time_and_what_is_not_utf8_byte_by_byte) {
    // A rejected sequence uses up one byte at a time, so its continuation bytes are then met alone
    // and rejected in turn: E0 80 AF gives three U+FFFD, not one.
    const struct {
        std::string text;
        std::vector<char32_t> read;
    } cases[] = {
        {"Az", {'A', 'z'}},
        {"\xC2\xA0\xE2\x96\x91\xF0\x9F\x98\x80", {0xA0, 0x2591, 0x1F600}},
        {"\x80x", {0xFFFD, 'x'}},                          // a continuation byte alone
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},                    // an overlong '/'
        {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},        // overlong in three bytes
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},        // a surrogate
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
        {"\xE2\x96", {0xFFFD, 0xFFFD}},                    // cut short at the end
        {"\xE2\x96x", {0xFFFD, 0xFFFD, 'x'}},              // cut short before a character
        {std::string("\xC3\0", 2), {0xFFFD, 0}},          // a NUL ends no sequence
    };
    for (const auto& c : cases) {
        std::vector<char32_t> read;
        // The loop has no step of its own: next_utf8 moves `p` forward, and must do so even on a
        // bad byte or the loop would not end.
        for (const char *p = c.text.data(), *end = p + c.text.size(); p < end;)
            read.push_back(next_utf8(p, end));
        EXPECT_EQ(read, c.read) << c.text;
    }
}

}  // namespace
}  // namespace screen_runtime
