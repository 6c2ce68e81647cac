// SPDX-License-Identifier: GPL-2.0-or-later
// How cells look in a terminal: colours, glyphs, blanks and blinking.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screen_runtime/terminal/cells.hpp"
#include "screen_runtime/terminal/painter.hpp"
#include "screen_runtime/terminal/frontend.hpp"

namespace {

using namespace screen_runtime::terminal;

TEST(terminal_colours, sixteen_colour_terminals_show_each_pc_colour_as_its_own_ansi_colour) {
    // PC order is blue-green-red, ANSI order red-green-blue; brown is ANSI yellow.
    const int ansi_for_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(terminal_colour(pc, colour_depth::sixteen), ansi_for_pc[pc]) << "PC colour " << pc;
}

struct eight_colour_case {
    std::uint8_t attribute;
    int foreground, background;
    bool bold;
    const char* seen;
};

// On 8-colour terminals (the Linux console, screen) bold turns colour n into
// its bright form: every PC colour is its dim form, bold for the bright half.
TEST(terminal_colours, eight_colour_terminals_show_the_bright_half_as_bold_dim_colours) {
    const eight_colour_case cases[] = {
        {0x01, 4, 0, false, "blue"},          {0x02, 2, 0, false, "green"},
        {0x03, 6, 0, false, "cyan"},          {0x04, 1, 0, false, "red"},
        {0x05, 5, 0, false, "magenta"},       {0x06, 3, 0, false, "brown"},
        {0x07, 7, 0, false, "light grey"},    {0x08, 0, 0, true, "dark grey"},
        {0x09, 4, 0, true, "light blue"},     {0x0A, 2, 0, true, "light green"},
        {0x0B, 6, 0, true, "light cyan"},     {0x0C, 1, 0, true, "light red"},
        {0x0D, 5, 0, true, "light magenta"},  {0x0E, 3, 0, true, "yellow"},
        {0x0F, 7, 0, true, "white"},          {0x70, 0, 7, false, "black on grey"},
        {0x7E, 3, 7, true, "yellow on grey"}, {0x7F, 7, 7, true, "white on grey"},
        {0x19, 4, 4, true, "light blue on blue"}, {0x4E, 3, 1, true, "yellow on red"},
        {0x9E, 3, 4, true, "blinking yellow on blue"},
    };
    for (const eight_colour_case& c : cases) {
        const cell_look look = look_of('A', c.attribute, true, colour_depth::eight, true);
        EXPECT_EQ(look, (cell_look{U'A', c.foreground, c.background, c.bold})) << c.seen;
    }
}

TEST(terminal_colours, depth_follows_the_number_of_colours) {
    EXPECT_EQ(depth_for(256), colour_depth::sixteen);
    EXPECT_EQ(depth_for(16), colour_depth::sixteen);
    EXPECT_EQ(depth_for(8), colour_depth::eight);
    EXPECT_EQ(depth_for(2), colour_depth::none);
    EXPECT_EQ(depth_for(-1), colour_depth::none);
}

TEST(terminal_colours, every_colour_combination_has_its_own_pair_within_the_terminals_pairs) {
    struct pairs_case {
        colour_depth depth;
        int terminal_pairs;
    };
    // 64 pairs including pair 0 is what the 8-colour consoles have.
    for (const pairs_case c : {pairs_case{colour_depth::sixteen, 256}, pairs_case{colour_depth::sixteen, 32767},
                               pairs_case{colour_depth::eight, 64}, pairs_case{colour_depth::eight, 256}}) {
        SCOPED_TRACE(std::to_string(c.terminal_pairs) + " pairs");
        std::set<int> seen;
        for (int background = 0; background < 8; ++background)
            for (int foreground = 0; foreground < (c.depth == colour_depth::sixteen ? 16 : 8); ++foreground) {
                const int pair = pair_number(foreground, background, c.depth, c.terminal_pairs);
                EXPECT_GE(pair, 0);
                EXPECT_LT(pair, c.terminal_pairs);
                EXPECT_TRUE(seen.insert(pair).second) << foreground << " on " << background;
                // Pair 0 is the terminal's default colours: only grey on black may use it.
                if (pair == 0) {
                    EXPECT_TRUE(foreground == 7 && background == 0) << foreground << " on " << background;
                }
            }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(pair_count(c.depth)));
    }
}

struct glyph_case {
    std::uint8_t code, attribute;
    bool blink_visible, unicode;
    char32_t glyph;
};

TEST(terminal_cells, glyphs_blanks_and_blinking) {
    const glyph_case cases[] = {
        {'A', 0x07, true, true, U'A'},
        {0x01, 0x07, true, true, U'\u263A'},   // the screen's graphic symbols, not controls
        {0xB0, 0x07, true, true, U'\u2591'},
        {0xDB, 0x1F, true, true, U'\u2588'},
        {0x00, 0x07, true, true, U' '},        // codes 0, 32 and 255 are blank
        {0x20, 0x70, true, true, U' '},
        {0xFF, 0x07, true, true, U' '},
        {'A', 0x11, true, true, U' '},         // blue on blue shows nothing
        {'A', 0x19, true, true, U'A'},         // light blue on blue does
        {'B', 0x9E, true, true, U'B'},         // blinking, in its shown phase
        {'B', 0x9E, false, true, U' '},        // and in its hidden phase
        {'B', 0x1E, false, true, U'B'},        // the phase leaves steady cells alone
        {0xB0, 0x07, true, false, U'?'},       // no Unicode: only ASCII is trusted
        {'~', 0x07, true, false, U'~'},
    };
    for (const glyph_case& c : cases) {
        const cell_look look = look_of(c.code, c.attribute, c.blink_visible, colour_depth::sixteen, c.unicode);
        EXPECT_EQ(look.glyph, c.glyph) << "code " << int(c.code) << " attribute " << int(c.attribute);
    }
}

TEST(terminal_cells, a_hidden_blinking_cell_keeps_its_background_colour) {
    const cell_look look = look_of('B', 0x9E, false, colour_depth::sixteen, true);
    EXPECT_EQ(look.background, 4);  // PC blue
    EXPECT_EQ(look.glyph, U' ');
}

}  // namespace

namespace notice {

using screen_runtime::terminal::wrap_words;

struct wrap_case {
    const char* text;
    int width;
    std::vector<std::string> lines;
};

TEST(terminal_notice, text_is_wrapped_between_words_and_a_too_long_word_is_cut) {
    const wrap_case cases[] = {
        {"This one is 20x8: enlarge it.", 80, {"This one is 20x8: enlarge it."}},
        {"This one is 20x8: enlarge it.", 12, {"This one is", "20x8:", "enlarge it."}},
        {"at least 80x25 characters.", 8, {"at least", "80x25", "characte", "rs."}},
        {"  two   spaces  ", 5, {"two", "space", "s"}},
        {"anything", 0, {}},
    };
    for (const wrap_case& c : cases)
        EXPECT_EQ(wrap_words(c.text, c.width), c.lines) << c.text << " in " << c.width;
}

TEST(terminal_restore, terminfo_delays_are_dropped_from_the_restore_bytes) {
    EXPECT_EQ(screen_runtime::terminal::without_padding("\033[?1l\033>"), "\033[?1l\033>");
    EXPECT_EQ(screen_runtime::terminal::without_padding("\033[m$<2>\033[?25h$<5*/>"), "\033[m\033[?25h");
    EXPECT_EQ(screen_runtime::terminal::without_padding("$<>$5<x>"), "$<>$5<x>");  // not delays
}

}  // namespace notice
