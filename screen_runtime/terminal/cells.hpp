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
// there are 16, otherwise the nearest of the first eight PC colours.
int terminal_colour(int pc, colour_depth depth);

// The first eight PC colours nearest to `pc` by RGB distance, preferring its
// own dim form among equals.
int nearest_of_eight(int pc);

// `unicode`: the terminal shows Unicode; otherwise only printable ASCII.
cell_look look_of(std::uint8_t code, std::uint8_t attribute, bool blink_visible,
                  colour_depth depth, bool unicode);

// Colour pairs for every foreground on every background that differ (a
// glyph in its own background colour is drawn as a blank). 1-based.
int pair_count(colour_depth depth);
int pair_number(int foreground, int background, colour_depth depth);

}  // namespace screen_runtime::terminal
