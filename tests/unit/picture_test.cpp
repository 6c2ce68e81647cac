// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/picture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "screen_runtime/core/glyphs.hpp"

namespace screen_runtime {
namespace {

// The page is measured in text cells; each cell covers 8 by 16 pixels of the picture.
constexpr int columns = 80;
constexpr int rows = 25;

// A text page laid out as build_picture reads it: row by row, two bytes per cell, the character
// code first and the attribute second. That makes 80 * 25 * 2 = 4000 bytes.
struct test_page {
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(columns * rows * 2, 0);

    // The defaults give a page of blanks in light grey on black, so a test only has to set the
    // cells it is about.
    test_page(std::uint8_t code = 0x20, std::uint8_t attribute = 0x07) {
        for (int i = 0; i < columns * rows; ++i) {
            cells[2 * i] = code;
            cells[2 * i + 1] = attribute;
        }
    }
    // Column 3 of row 2 is cell 2 * 80 + 3 = 163, stored in bytes 326 and 327. Positions are not
    // range checked, so callers must stay within 80 by 25.
    void set(int col, int row, std::uint8_t code, std::uint8_t attribute) {
        cells[2 * (row * columns + col)] = code;
        cells[2 * (row * columns + col) + 1] = attribute;
    }
};

// No palette colour has a high byte, so this shows any pixel left unwritten.
constexpr std::uint32_t unwritten = 0xDEADBEEF;

// Fills the buffer with the unwritten marker first, so a pixel that build_picture skips cannot
// pass for black.
std::vector<std::uint32_t> render(const test_page& page, bool blink_visible = true) {
    std::vector<std::uint32_t> pixels(picture_width * picture_height, unwritten);
    build_picture(page.cells.data(), blink_visible, pixels.data());
    return pixels;
}

// Pixels are stored row by row with no padding between rows.
std::uint32_t pixel(const std::vector<std::uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<std::size_t>(y) * picture_width + x];
}

using glyph_rows = std::array<std::uint8_t, 16>;

// Bit 7 of a glyph row is its leftmost pixel, so x = 0 shifts by 7 and x = 7 by 0.
bool glyph_bit(const glyph_rows& glyph, int x, int y) { return (glyph[y] >> (7 - x)) & 1; }

// Checks one cell pixel by pixel: glyph bits in fg, the rest in bg.
void expect_glyph(const std::vector<std::uint32_t>& pixels, int col, int row, const glyph_rows& glyph,
                  std::uint32_t fg, std::uint32_t bg) {
    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t want = glyph_bit(glyph, x, y) ? fg : bg;
            const std::uint32_t got = pixel(pixels, col * 8 + x, row * 16 + y);
            // The counter goes up only on a mismatch, because && skips its right side otherwise.
            // The first three wrong pixels are described, and the total is checked after the
            // loops.
            if (got != want && wrong++ < 3) {
                ADD_FAILURE() << "cell (" << col << "," << row << ") pixel (" << x << "," << y
                              << "): got " << std::hex << got << " want " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "cell (" << col << "," << row << ")";
}

void expect_cell(const std::vector<std::uint32_t>& pixels, int col, int row, std::uint8_t code,
                 std::uint32_t fg, std::uint32_t bg) {
    SCOPED_TRACE(testing::Message() << "code " << int(code));
    expect_glyph(pixels, col, row, vga_glyphs[code], fg, bg);
}

// With the same colour for foreground and background, the glyph's shape has no influence: all 128
// pixels must have that colour. The code 0xDB serves only to label the trace.
void expect_solid_cell(const std::vector<std::uint32_t>& pixels, int col, int row,
                       std::uint32_t colour) {
    expect_cell(pixels, col, row, 0xDB, colour, colour);
}

// Palette colours have a zero top byte while the marker has 0xDE there, so the top byte alone
// tells whether a pixel was written.
TEST(picture, every_pixel_is_written) {
    const auto pixels = render(test_page(0xB1, 0x9E));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(pixels[i] >> 24, 0u) << "pixel " << i;
    }
}

// The colours expected for one attribute in one blink phase. In the hidden phase of a blinking
// cell, fg equals bg.
struct attribute_case {
    std::uint8_t attribute;
    bool blink_visible;
    std::uint32_t fg;
    std::uint32_t bg;
};

// Bits 0-3 select the foreground, bits 4-6 the background, and bit 7 turns blinking on. 0x4E is
// thus colour 14 on colour 4, yellow on red. 0xF1 has background 7, not 15, because bit 7 is left
// out of the colour.
TEST(picture, attribute_selects_colours_and_blink) {
    const attribute_case cases[] = {
        {0x07, true, 0xAAAAAA, 0x000000},   // light grey on black
        {0x07, false, 0xAAAAAA, 0x000000},  // not blinking: hidden phase is irrelevant
        {0x1F, true, 0xFFFFFF, 0x0000AA},   // bright white on blue
        {0x4E, true, 0xFFFF55, 0xAA0000},   // yellow on red
        {0x70, true, 0x000000, 0xAAAAAA},   // black on light grey
        {0x08, true, 0x555555, 0x000000},   // dark grey: bit 3 brightens the foreground
        {0x66, true, 0xAA5500, 0xAA5500},   // brown on brown
        {0x8C, true, 0xFF5555, 0x000000},   // blinking, shown phase
        {0x8C, false, 0x000000, 0x000000},  // blinking, hidden phase: background only
        {0xF1, true, 0x0000AA, 0xAAAAAA},   // bit 7 blinks, never brightens the background
        {0xF1, false, 0xAAAAAA, 0xAAAAAA},
        {0xA5, false, 0x00AA00, 0x00AA00},
    };
    // A letter has both lit and unlit pixels, so one cell checks the foreground and the background
    // together.
    const std::uint8_t code = 'A';
    for (const attribute_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << int(c.attribute)
                                        << (c.blink_visible ? " shown" : " hidden"));
        test_page page;
        page.set(3, 2, code, c.attribute);
        expect_cell(render(page, c.blink_visible), 3, 2, code, c.fg, c.bg);
    }
}

TEST(picture, font_has_inked_glyphs_to_compare_against) {
    // Guards the glyph comparisons above against an empty or solid table.
    int lit = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) lit += glyph_bit(vga_glyphs['A'], x, y);
    }
    // A cell has 128 pixels; the bounds are loose so that the test does not depend on the exact
    // shape of the letter.
    EXPECT_GT(lit, 10);
    EXPECT_LT(lit, 100);
}

TEST(picture, all_codes_draw_their_glyph_at_their_cell) {
    // Each code once, at a position and colours that differ per code, so a
    // wrong glyph, cell address or attribute shows up.
    test_page page(0x20, 0x00);
    // The largest product is 255 * 7 = 1785, below the 2000 cells, so no two codes share a cell.
    // Code 12 goes to cell 84, which is column 4 of row 1.
    auto cell_of = [](int code) { return code * 7 % (columns * rows); };
    // The mask keeps bit 7 clear, so no cell blinks. Code 1 gets 38, or 0x26: foreground 6 on
    // background 2.
    auto attribute_of = [](int code) { return static_cast<std::uint8_t>((code * 37 + 1) & 0x7F); };
    for (int code = 0; code < 256; ++code) {
        page.set(cell_of(code) % columns, cell_of(code) / columns, static_cast<std::uint8_t>(code),
                 attribute_of(code));
    }
    const auto pixels = render(page);
    for (int code = 0; code < 256; ++code) {
        const std::uint8_t a = attribute_of(code);
        // These three codes must show the background only, so the expected foreground is set to
        // the background colour and the font's glyph for them is not relied on.
        const bool blank = code == 0 || code == 32 || code == 255;
        const std::uint32_t bg = text_palette[(a >> 4) & 7];
        const std::uint32_t fg = blank ? bg : text_palette[a & 15];
        expect_cell(pixels, cell_of(code) % columns, cell_of(code) / columns,
                    static_cast<std::uint8_t>(code), fg, bg);
    }
}

TEST(picture, blank_codes_show_only_background_whatever_the_font_holds) {
    // With every bit set, a blank code that was drawn from the font after all would appear as a
    // solid block of foreground colour.
    glyph_table solid;
    for (auto& glyph : solid) glyph.fill(0xFF);
    const struct {
        const char* font_name;
        const glyph_table& font;
    } fonts[] = {{"console font", vga_glyphs}, {"solid font", solid}};

    for (const auto& f : fonts) {
        SCOPED_TRACE(f.font_name);
        test_page page;
        page.set(10, 5, 0x00, 0x1F);
        page.set(11, 5, 0x20, 0x2F);
        page.set(12, 5, 0xFF, 0x3F);
        page.set(13, 5, 'A', 0x4F);  // not blank: drawn from the font given
        std::vector<std::uint32_t> pixels(picture_width * picture_height, unwritten);
        // Called directly because render() goes through build_picture, which takes no font.
        detail::build_picture_with(f.font, page.cells.data(), true, pixels.data());
        expect_solid_cell(pixels, 10, 5, 0x0000AA);
        expect_solid_cell(pixels, 11, 5, 0x00AA00);
        expect_solid_cell(pixels, 12, 5, 0x00AAAA);
        expect_glyph(pixels, 13, 5, f.font['A'], 0xFFFFFF, 0xAA0000);
    }
}

struct cell_position {
    int col;
    int row;
};

// The corners are where a wrong column or row calculation would leave the picture or wrap into
// another row; the other two cells have neighbours on every side.
TEST(picture, cell_does_not_bleed_into_neighbours) {
    const cell_position positions[] = {{0, 0}, {79, 0}, {0, 24}, {79, 24}, {40, 12}, {1, 1}};
    for (const cell_position p : positions) {
        SCOPED_TRACE(testing::Message() << "cell " << p.col << "," << p.row);
        // Canary cells differ from each other so a shifted write is visible.
        test_page page;
        // Attributes run from 0x10 to 0x6F, so bit 7 stays clear and no canary cell blinks.
        for (int i = 0; i < columns * rows; ++i) {
            page.set(i % columns, i / columns, static_cast<std::uint8_t>(0x41 + i % 26),
                     static_cast<std::uint8_t>(0x10 + i % 0x60));
        }
        const auto before = render(page);
        page.set(p.col, p.row, 0xDB, 0x0F);
        const auto after = render(page);
        expect_solid_cell(after, p.col, p.row, 0xFFFFFF);
        int changed_outside = 0;
        for (int y = 0; y < picture_height; ++y) {
            for (int x = 0; x < picture_width; ++x) {
                // Integer division turns a pixel position into its cell: x = 15 belongs to column
                // 1 and x = 16 to column 2.
                const bool inside = x / 8 == p.col && y / 16 == p.row;
                if (!inside && pixel(before, x, y) != pixel(after, x, y)) ++changed_outside;
            }
        }
        EXPECT_EQ(changed_outside, 0);
    }
}

// The two cells differ only in bit 7 of the attribute, so any difference between them in the
// hidden phase comes from blinking. The last check shows that the hidden cell is drawn again in
// the other phase.
TEST(picture, hidden_phase_leaves_steady_cells_alone) {
    test_page page;
    page.set(0, 0, 0xDB, 0x8E);  // blinking yellow block on black
    page.set(1, 0, 0xDB, 0x0E);  // steady yellow block
    const auto hidden = render(page, false);
    expect_solid_cell(hidden, 0, 0, 0x000000);
    expect_solid_cell(hidden, 1, 0, 0xFFFF55);
    expect_solid_cell(render(page, true), 0, 0, 0xFFFF55);
}

struct blink_case {
    std::int64_t ms;
    bool visible;
};

// A cell is visible when ms / 250, rounded down, is even. Rounding down matters below zero: -1
// gives -1, odd and hidden, and -251 gives -2, even and visible, whereas truncation would turn -1
// into 0. The cases from 1'000'000'000'250 on need more than 32 bits, so the time must stay 64
// bits wide.
TEST(picture, blink_alternates_every_250_ms) {
    const blink_case cases[] = {
        {0, true},      {249, true},  {250, false}, {499, false},
        {500, true},    {749, true},  {750, false}, {1000, true},
        {1'000'000'000'250, false},   {1'000'000'000'499, false},
        {1'000'000'000'500, true},    {-1, false}, {-251, true},
    };
    for (const blink_case& c : cases) {
        EXPECT_EQ(blink_visible_at(c.ms), c.visible) << c.ms << " ms";
    }
}

}  // namespace
}  // namespace screen_runtime
