// SPDX-License-Identifier: GPL-2.0-or-later
// Draws frames, the too-small notice and boxes on the curses screen. Every
// call is the caller's to serialise; nothing here is thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/terminal/cells.hpp"

namespace screen_runtime::terminal {

class painter {
public:
    // After the curses screen exists: colours, pairs, the character set.
    void set_up(bool unicode);

    // Draws the cells of `f` that differ from what is on the terminal, or all
    // after a resize or a box; shows the notice instead while the terminal is
    // smaller than the page.
    void draw(const frame& f);
    // The next draw repaints every cell (resized, box closed).
    void invalidate() { valid_ = false; }
    bool needs_repaint() const { return !valid_; }
    bool fits() const;

    // A centred box: a title line, the text's lines, a last line of hints.
    // Allocates nothing beyond what curses does.
    void draw_box(const char* title, const char* text, const char* hints);

private:
    void draw_too_small();
    void put_cell(int row, int column, std::uint8_t code, std::uint8_t attribute, bool blink);
    void put_text(int row, int column, const char* utf8, int width, int pair, bool bold);
    int box_pair() const;
    int pair_of(int foreground, int background) const;
    void box_border(int top, int left, int height, int width);

    colour_depth depth_ = colour_depth::none;
    int terminal_pairs_ = 0;
    bool unicode_ = true;
    bool valid_ = false;
    bool blink_drawn_ = true;
    std::array<std::uint8_t, page_bytes> drawn_{};
};

// `text` (ASCII) in lines of at most `width` characters, broken between
// words; a word longer than a line is cut.
std::vector<std::string> wrap_words(const std::string& text, int width);

}  // namespace screen_runtime::terminal
