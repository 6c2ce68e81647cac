// SPDX-License-Identifier: GPL-2.0-or-later
// Cursor text: the line-fit rule, the held move at column 80, line ends and
// scrolling, clearing and the cursor's range.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/state.hpp"
#include "tests/support/page.hpp"
#include "tests/support/runtime_fixture.hpp"

namespace {

using namespace screen_runtime;
using quarnelo::testing::attribute_at;
using quarnelo::testing::row_text;

// Drives the cursor text calls and checks what they leave on the page, where the cursor stands and
// which failure is held. Tests place the cursor with set_cursor, print or end a line, then read
// rows and attributes back from the page. Rows and columns count from 1, on a screen of 25 by 80.
// Rows 1 to 24 form the print region that scrolls, and row 25 stays put unless it is written to or
// cleared.
class text_output : public quarnelo::testing::runtime_fixture {
protected:
    static std::pair<int, int> cursor() { return {detail::screen().row, detail::screen().column}; }
    // Placing the cursor for each row avoids line ends, so filling row 25 scrolls nothing and
    // every label stays on its own row.
    static void fill_rows_with_their_numbers() {
        for (int row = 1; row <= 25; ++row) {
            set_cursor(row, 1);
            print_text(Text("row " + std::to_string(row)));
        }
    }
};

TEST_F(text_output, prints_at_the_cursor_in_attribute_07) {
    set_cursor(4, 11);
    print_text("abc");
    EXPECT_EQ(row_text(4), "          abc");
    EXPECT_EQ(attribute_at(4, 11), 0x07);
    EXPECT_EQ(cursor(), std::make_pair(4, 14));
    end_line();
    EXPECT_EQ(cursor(), std::make_pair(5, 1));
}

// The last column needed is the start plus the length minus 1: 75 + 6 - 1 = 80 fits, 76 + 6 - 1 =
// 81 does not. The whole piece then moves down and row 5 stays blank.
TEST_F(text_output, a_piece_that_would_pass_column_80_starts_on_the_next_row) {
    set_cursor(3, 75);
    print_text("123456");  // columns 75-80: fits
    // Index 74 is column 75. substr throws if the row's text is shorter than that.
    EXPECT_EQ(row_text(3).substr(74), "123456");
    set_cursor(5, 76);
    print_text("123456");  // would need column 81
    EXPECT_EQ(row_text(5), "");
    EXPECT_EQ(row_text(6), "123456");
    EXPECT_EQ(cursor(), std::make_pair(6, 7));
}

// Moving to a fresh row cannot help a piece longer than 80, so it splits: 80 characters on row 1,
// 5 on row 2, cursor at column 6.
TEST_F(text_output, a_long_piece_from_column_1_wraps_at_once) {
    print_text(Text(std::string(85, 'x')));
    EXPECT_EQ(row_text(1), std::string(80, 'x'));
    EXPECT_EQ(row_text(2), "xxxxx");
    EXPECT_EQ(cursor(), std::make_pair(2, 6));
}

// The cursor reports column 80 although that cell is already filled, so its position alone does
// not show that a move is pending.
TEST_F(text_output, ending_in_column_80_holds_the_move_until_the_next_piece) {
    set_cursor(2, 78);
    print_text("abc");
    EXPECT_EQ(cursor(), std::make_pair(2, 80));
    print_text("");  // an empty piece does not perform the move
    EXPECT_EQ(cursor(), std::make_pair(2, 80));
    print_text("d");
    EXPECT_EQ(row_text(3), "d");
    EXPECT_EQ(cursor(), std::make_pair(3, 2));
}

// The line end uses up the held move. Performing both would leave the cursor on row 4 and a blank
// row between the texts.
TEST_F(text_output, a_line_end_after_column_80_moves_just_once) {
    set_cursor(2, 78);
    print_text("abc");
    end_line();
    EXPECT_EQ(cursor(), std::make_pair(3, 1));
    print_text("next");
    EXPECT_EQ(row_text(3), "next");
}

// Each row takes the text of the row below, so the old row 1 is lost and row 24 becomes blank in
// attribute 07.
TEST_F(text_output, leaving_row_24_scrolls_rows_2_to_24_and_never_row_25) {
    fill_rows_with_their_numbers();
    set_cursor(24, 1);
    end_line();
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(row_text(1), "row 2");
    EXPECT_EQ(row_text(23), "row 24");
    EXPECT_EQ(row_text(24), "");
    EXPECT_EQ(attribute_at(24, 1), 0x07);
    EXPECT_EQ(row_text(25), "row 25");
}

// The cursor cannot go below row 25, so it lands on row 24 after the scroll.
TEST_F(text_output, a_line_end_on_row_25_scrolls_the_print_region) {
    fill_rows_with_their_numbers();
    set_cursor(25, 10);
    end_line();
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(row_text(25), "row 25");
    EXPECT_EQ(row_text(23), "row 24");
}

// Of the 82 characters, 80 fill row 25. The scroll lifts "above" from row 24 to 23, which frees
// row 24 for the last two.
TEST_F(text_output, wrapping_on_row_25_scrolls_and_continues_on_row_24) {
    set_cursor(24, 1);
    print_text("above");
    set_cursor(25, 1);
    print_text(Text(std::string(78, '.') + "wxyz"));
    EXPECT_EQ(row_text(25), std::string(78, '.') + "wx");
    EXPECT_EQ(row_text(23), "above");
    EXPECT_EQ(row_text(24), "yz");
}

TEST_F(text_output, clear_screen_blanks_every_row_and_homes_the_cursor) {
    fill_rows_with_their_numbers();
    detail::screen().foreground = 14;  // the attribute comes from the current colours
    detail::screen().background = 1;
    clear_screen();
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(row_text(row), "") << row;
    // Background 1 in the high half and foreground 14 in the low half give 0x1E, checked in the
    // very last cell.
    EXPECT_EQ(attribute_at(25, 80), 0x1E);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(text_output, attribute_from_the_colours) {
    // Foreground bit 4 becomes attribute bit 7, and only three background bits count: 16 + 4 on 0
    // gives 0x84, and background 9 reduces to 1, giving 0x10.
    const struct {
        int foreground, background;
        std::uint8_t attribute;
    } cases[] = {{7, 0, 0x07}, {15, 7, 0x7F}, {16 + 4, 0, 0x84}, {31, 15, 0xFF}, {0, 9, 0x10}};
    for (const auto& c : cases) {
        detail::screen().foreground = static_cast<std::uint8_t>(c.foreground);
        detail::screen().background = static_cast<std::uint8_t>(c.background);
        EXPECT_EQ(detail::screen().attribute(), c.attribute) << c.foreground << "/" << c.background;
    }
}

// The order matters: row 25 must survive area 2 so that its clearing by area 0 can be seen. Area 3
// is refused with failure 5.
TEST_F(text_output, clear_screen_areas) {
    fill_rows_with_their_numbers();
    clear_screen(2);  // the print region only
    EXPECT_EQ(row_text(24), "");
    EXPECT_EQ(row_text(25), "row 25");
    clear_screen(0);
    EXPECT_EQ(row_text(25), "");
    clear_screen(3);
    EXPECT_EQ(held_failure(), 5);
}

TEST_F(text_output, cursor_positions_outside_the_screen_raise_5_and_keep_the_cursor) {
    set_cursor(7, 9);
    // Each edge is passed by one on its own, then both values are wrong together, up to the
    // integer extremes.
    const std::pair<int, int> bad[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}, {INT_MAX, INT_MIN}};
    for (const auto& [row, column] : bad) {
        set_cursor(row, column);
        EXPECT_EQ(held_failure(), 5) << row << "," << column;
        EXPECT_EQ(cursor(), std::make_pair(7, 9));
        pass_statement();
    }
    // The four corners are the outermost positions accepted.
    for (const auto& [row, column] : {std::pair{1, 1}, {25, 80}, {25, 1}, {1, 80}}) {
        set_cursor(row, column);
        EXPECT_EQ(held_failure(), 0);
        EXPECT_EQ(cursor(), std::make_pair(row, column));
    }
}

TEST_F(text_output, only_screen_mode_0_is_accepted) {
    print_text("kept");
    select_screen_mode(0);
    EXPECT_EQ(held_failure(), 0);
    EXPECT_EQ(row_text(1), "kept");
    // Every mode but 0 is refused with failure 5, negative ones included.
    for (std::int32_t mode : {1, -1, 13, INT_MAX}) {
        select_screen_mode(mode);
        EXPECT_EQ(held_failure(), 5) << mode;
        pass_statement();
    }
}

TEST_F(text_output, the_title_is_untitled_until_set) {
    EXPECT_EQ(the_host().title_utf8(), "Untitled");
    // The hex escape \x82 ends at the t, which is not a hex digit, so the title holds the single
    // bytes 82 and E9 around it.
    set_window_title(Text("Quarnelo \x82t\xE9"));  // code page 437: é, Θ
    EXPECT_EQ(the_host().title_utf8(), "Quarnelo \u00e9t\u0398");
}

}  // namespace
