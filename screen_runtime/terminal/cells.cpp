// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/terminal/cells.hpp"

#include <array>

#include "screen_runtime/core/cp437.hpp"

namespace screen_runtime::terminal {
namespace {

// PC colour order is blue-green-red in bits 0-2, terminals number them
// red-green-blue.
constexpr std::array<int, 8> pc_to_terminal{0, 4, 2, 6, 1, 5, 3, 7};

bool is_blank_code(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

}  // namespace

colour_depth depth_for(int colours) {
    if (colours >= 16)
        return colour_depth::sixteen;
    if (colours >= 8)
        return colour_depth::eight;
    return colour_depth::none;
}

int terminal_colour(int pc, colour_depth depth) {
    if (depth == colour_depth::sixteen)
        return pc_to_terminal[pc & 7] + (pc & 8);
    return pc_to_terminal[pc & 7];  // the bright half is the dim colour in bold
}

cell_look look_of(std::uint8_t code, std::uint8_t attribute, bool blink_visible,
                  colour_depth depth, bool unicode) {
    const int pc_foreground = attribute & 0x0F;
    const int pc_background = (attribute >> 4) & 0x07;
    const bool hidden = (attribute & 0x80) && !blink_visible;
    cell_look look;
    look.background = terminal_colour(pc_background, depth);
    look.foreground = terminal_colour(pc_foreground, depth);
    // Where there are only eight colours, bold is what brightens one: bold
    // black is dark grey, bold brown yellow, bold grey white.
    look.bold = depth != colour_depth::sixteen && (pc_foreground & 8);
    if (hidden || is_blank_code(code) || pc_foreground == pc_background) {
        look.glyph = U' ';
        return look;
    }
    const char32_t shown = cp437_to_unicode(code);
    look.glyph = unicode || (shown > 32 && shown < 127) ? shown : U'?';
    return look;
}

int pair_count(colour_depth depth) {
    switch (depth) {
    case colour_depth::sixteen: return 16 * 8;
    case colour_depth::eight: return 8 * 8;
    case colour_depth::none: break;
    }
    return 0;
}

int pair_number(int foreground, int background, colour_depth depth, int terminal_pairs) {
    if (depth == colour_depth::none)
        return 0;
    const int foregrounds = depth == colour_depth::sixteen ? 16 : 8;
    const int last = pair_count(depth) - 1, grey_on_black = 7;
    int index = foreground + foregrounds * background;
    // Light grey on black goes last, where a terminal with one pair too few
    // (8-colour consoles have 64 including pair 0) gives it pair 0: their
    // default colours, which are just those.
    if (index == grey_on_black)
        index = last;
    else if (index == last)
        index = grey_on_black;
    const int pair = 1 + index;
    return pair < terminal_pairs ? pair : 0;
}

}  // namespace screen_runtime::terminal
