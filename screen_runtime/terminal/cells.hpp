// SPDX-License-Identifier: GPL-2.0-or-later
// How one text cell looks in a terminal: its glyph and the terminal colours
// nearest to its PC colours. Pure functions; the curses calls are in
// painter.cpp.
#pragma once

#include <cstdint>

namespace screen_runtime::terminal {

enum class colour_depth { none, eight, sixteen };

// Terminal colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white, 8-15 their bright forms).
struct cell_look {
    char32_t glyph = U' ';
    int foreground = 7;
    int background = 0;
    bool bold = false;  // how an 8-colour terminal brightens a foreground
    friend bool operator==(const cell_look&, const cell_look&) = default;
};

colour_depth depth_for(int colours);

// The terminal colour that shows PC colour `pc` (0-15): the same colour where
// there are 16, otherwise its dim form, which bold brightens (see look_of).
int terminal_colour(int pc, colour_depth depth);

// `unicode`: the terminal shows Unicode; otherwise only printable ASCII.
cell_look look_of(std::uint8_t code, std::uint8_t attribute, bool blink_visible,
                  colour_depth depth, bool unicode);

// Colour pairs for every foreground on every background: how many, and the
// pair number of one on a terminal with `terminal_pairs` pairs (counting
// pair 0), which must be at least pair_count.
int pair_count(colour_depth depth);
int pair_number(int foreground, int background, colour_depth depth, int terminal_pairs);

}  // namespace screen_runtime::terminal
