#include "screen_runtime/terminal/cells.hpp"

#include <array>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/picture.hpp"

namespace screen_runtime::terminal {
namespace {

// PC colour order is blue-green-red in bits 0-2, terminals number them
// red-green-blue.
constexpr std::array<int, 8> pc_to_terminal{0, 4, 2, 6, 1, 5, 3, 7};

long distance(std::uint32_t a, std::uint32_t b) {
    long total = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
        total += d * d;
    }
    return total;
}

bool is_blank_code(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

}  // namespace

colour_depth depth_for(int colours) {
    if (colours >= 16)
        return colour_depth::sixteen;
    if (colours >= 8)
        return colour_depth::eight;
    return colour_depth::none;
}

int nearest_of_eight(int pc) {
    int best = pc & 7;
    long best_distance = distance(text_palette[pc], text_palette[best]);
    for (int candidate = 0; candidate < 8; ++candidate) {
        const long d = distance(text_palette[pc], text_palette[candidate]);
        if (d < best_distance) {
            best = candidate;
            best_distance = d;
        }
    }
    return best;
}

int terminal_colour(int pc, colour_depth depth) {
    if (depth == colour_depth::sixteen)
        return pc_to_terminal[pc & 7] + (pc & 8);
    return pc_to_terminal[nearest_of_eight(pc)];
}

cell_look look_of(std::uint8_t code, std::uint8_t attribute, bool blink_visible,
                  colour_depth depth, bool unicode) {
    const int pc_foreground = attribute & 0x0F;
    const int pc_background = (attribute >> 4) & 0x07;
    const bool hidden = (attribute & 0x80) && !blink_visible;
    cell_look look;
    look.background = terminal_colour(pc_background, depth);
    look.foreground = terminal_colour(pc_foreground, depth);
    // Bold brightens where there are only eight colours to choose from.
    look.bold = depth != colour_depth::sixteen && (pc_foreground & 8);
    if (depth == colour_depth::eight && look.foreground == 7 && look.background == 7) {
        look.foreground = 0;  // no pair is left for it: a readable stand-in
        look.bold = false;
    }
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
    case colour_depth::eight: return 8 * 8 - 1;
    case colour_depth::none: break;
    }
    return 0;
}

int pair_number(int foreground, int background, colour_depth depth) {
    if (depth == colour_depth::none)
        return 0;
    const int foregrounds = depth == colour_depth::sixteen ? 16 : 8;
    return 1 + foreground + foregrounds * background;
}

}  // namespace screen_runtime::terminal
