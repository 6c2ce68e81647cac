// SPDX-License-Identifier: GPL-2.0-or-later
// What the tests expect to find in a pane: PC cells as a terminal shows them,
// and a terminal handed back in its ordinary state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "screen_runtime/core/cp437.hpp"
#include "tests/terminal/pane_grid.hpp"
#include "tests/terminal/tmux_session.hpp"

namespace quarnelo::testing {

// PC colour order is blue-green-red, ANSI order red-green-blue.
inline constexpr int ansi_for_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

inline bool blank_code(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

// "" when the pane cell shows PC cell (code, attribute) in a 16-colour
// terminal, else what differs. A blank's foreground does not show, so it is
// not compared.
inline std::string cell_mismatch(const pane_cell& got, std::uint8_t code, std::uint8_t attribute,
                                 bool blink_visible = true) {
    const int foreground = attribute & 0x0F, background = (attribute >> 4) & 7;
    const bool blank = blank_code(code) || foreground == background || ((attribute & 0x80) && !blink_visible);
    const char32_t glyph = blank ? U' ' : screen_runtime::cp437_to_unicode(code);
    std::string why;
    if (got.glyph != glyph)
        why += " glyph U+" + std::to_string(static_cast<unsigned>(got.glyph)) + " not U+" +
               std::to_string(static_cast<unsigned>(glyph));
    if (got.background != ansi_for_pc[background])
        why += " background " + std::to_string(got.background) + " not " + std::to_string(ansi_for_pc[background]);
    if (!blank && got.foreground != ansi_for_pc[foreground])
        why += " foreground " + std::to_string(got.foreground) + " not " + std::to_string(ansi_for_pc[foreground]);
    return why;
}

// The same on an 8-colour terminal, where the bright half is the dim colour
// in bold, and light grey on black the terminal's default colours.
inline std::string eight_colour_mismatch(const pane_cell& got, std::uint8_t code, std::uint8_t attribute) {
    const int foreground = attribute & 0x0F, background = (attribute >> 4) & 7;
    const bool blank = blank_code(code) || foreground == background;
    const char32_t glyph = blank ? U' ' : screen_runtime::cp437_to_unicode(code);
    const bool grey_on_black = (foreground & 7) == 7 && background == 0;
    std::string why;
    if (got.glyph != glyph)
        why += " glyph U+" + std::to_string(static_cast<unsigned>(got.glyph)) + " not U+" +
               std::to_string(static_cast<unsigned>(glyph));
    if (got.background != ansi_for_pc[background] && !(grey_on_black && got.background == -1))
        why += " background " + std::to_string(got.background) + " not " + std::to_string(ansi_for_pc[background]);
    if (blank)
        return why;
    if (got.foreground != ansi_for_pc[foreground & 7] && !(grey_on_black && got.foreground == -1))
        why += " foreground " + std::to_string(got.foreground) + " not " + std::to_string(ansi_for_pc[foreground & 7]);
    if (got.bold != ((foreground & 8) != 0))
        why += got.bold ? " bold" : " not bold";
    return why;
}

// Row 1-25 of a plain capture.
inline std::string pane_row(const std::string& screen, int row) {
    std::size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) {
        start = screen.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    if (start == std::string::npos)
        return {};
    std::string line = screen.substr(start, screen.find('\n', start) - start);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The modes the program set are gone: main screen, visible cursor, cursor
// keys and keypad back in normal mode.
inline void expect_terminal_restored(const tmux_session& session) {
    EXPECT_EQ(session.query("#{alternate_on}"), "0") << "still on the alternate screen\n" << session.diagnostics();
    EXPECT_EQ(session.query("#{cursor_flag}"), "1") << "cursor left hidden\n" << session.diagnostics();
    EXPECT_EQ(session.query("#{keypad_cursor_flag}"), "0")
        << "cursor keys left in application mode\n" << session.diagnostics();
    EXPECT_EQ(session.query("#{keypad_flag}"), "0") << "keypad left in application mode\n" << session.diagnostics();
}

#define REQUIRE_TMUX()                                                                   \
    ASSERT_TRUE(::quarnelo::testing::tmux_available())                                   \
        << "these tests run programs in tmux: apt-get install tmux"

}  // namespace quarnelo::testing
