// How cells look in a terminal: colours, glyphs, blanks and blinking.
#include <gtest/gtest.h>

#include <set>

#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/terminal/cells.hpp"

namespace {

using namespace screen_runtime::terminal;

long rgb_distance(std::uint32_t a, std::uint32_t b) {
    long total = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
        total += d * d;
    }
    return total;
}

TEST(terminal_colours, sixteen_colour_terminals_show_each_pc_colour_as_its_own_ansi_colour) {
    // PC order is blue-green-red, ANSI order red-green-blue; brown is ANSI yellow.
    const int ansi_for_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(terminal_colour(pc, colour_depth::sixteen), ansi_for_pc[pc]) << "PC colour " << pc;
}

TEST(terminal_colours, eight_colour_terminals_get_a_nearest_colour_and_bold_for_bright) {
    const auto& palette = screen_runtime::text_palette;
    for (int pc = 0; pc < 16; ++pc) {
        long best = rgb_distance(palette[pc], palette[0]);
        for (int candidate = 1; candidate < 8; ++candidate)
            best = std::min(best, rgb_distance(palette[pc], palette[candidate]));
        const int chosen = nearest_of_eight(pc);
        ASSERT_LT(chosen, 8);
        EXPECT_EQ(rgb_distance(palette[pc], palette[chosen]), best) << "PC colour " << pc;
        const cell_look look = look_of('A', static_cast<std::uint8_t>(pc | 0x10), true, colour_depth::eight, true);
        EXPECT_LT(look.foreground, 8);
        EXPECT_EQ(look.bold, pc >= 8) << "PC colour " << pc;
    }
}

TEST(terminal_colours, depth_follows_the_number_of_colours) {
    EXPECT_EQ(depth_for(256), colour_depth::sixteen);
    EXPECT_EQ(depth_for(16), colour_depth::sixteen);
    EXPECT_EQ(depth_for(8), colour_depth::eight);
    EXPECT_EQ(depth_for(2), colour_depth::none);
    EXPECT_EQ(depth_for(-1), colour_depth::none);
}

TEST(terminal_colours, every_colour_combination_has_its_own_pair_within_the_allocated_range) {
    for (colour_depth depth : {colour_depth::sixteen, colour_depth::eight}) {
        std::set<int> seen;
        for (int background = 0; background < 8; ++background)
            for (int foreground = 0; foreground < (depth == colour_depth::sixteen ? 16 : 8); ++foreground) {
                if (depth == colour_depth::eight && foreground == 7 && background == 7)
                    continue;  // look_of never asks for it
                const int pair = pair_number(foreground, background, depth);
                EXPECT_GE(pair, 1);
                EXPECT_LE(pair, pair_count(depth));
                EXPECT_TRUE(seen.insert(pair).second) << foreground << " on " << background;
            }
    }
    const cell_look grey_on_grey = look_of('A', 0x7F, true, colour_depth::eight, true);
    EXPECT_LE(pair_number(grey_on_grey.foreground, grey_on_grey.background, colour_depth::eight),
              pair_count(colour_depth::eight));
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
