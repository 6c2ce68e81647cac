// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/terminal/painter.hpp"

#include "screen_runtime/core/cp437.hpp"

#include <curses.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace screen_runtime::terminal {
namespace {

// Characters shown, not bytes: each UTF-8 character takes one column.
int columns_of(const char* utf8, std::size_t bytes) {
    int columns = 0;
    // The scan stops at the byte count, not at a terminator, because a line handed on by
    // for_each_line runs straight into the rest of the text.
    for (const char *p = utf8, *end = utf8 + bytes; p < end; next_utf8(p, end))
        ++columns;
    return columns;
}

// Calls `each(line, bytes)` for every line of `text`, split at '\n'.
template <class Each>
void for_each_line(const char* text, Each each) {
    // Empty text still gives one call with 0 bytes, and a final '\n' adds an empty line: "a\n"
    // gives "a", then "".
    for (;;) {
        const char* end = std::strchr(text, '\n');
        const std::size_t bytes = end ? static_cast<std::size_t>(end - text) : std::strlen(text);
        each(text, bytes);
        if (!end)
            return;
        text = end + 1;
    }
}

}  // namespace

// Needs curses already started. The depth and the pair limit are settled first, since pair_of()
// reads both when the pairs are defined below.
void painter::set_up(bool unicode) {
    unicode_ = unicode;
    depth_ = colour_depth::none;
    if (has_colors() && start_color() == OK) {
        depth_ = depth_for(COLORS);
        // COLOR_PAIRS counts pair 0, which init_pair cannot redefine, so an equal count is one
        // pair short. Sixteen colours then fall back to eight, while eight accept it.
        if (depth_ == colour_depth::sixteen && COLOR_PAIRS <= pair_count(depth_))
            depth_ = colour_depth::eight;
        // Here one pair may be short: pair 0 then serves (see pair_number).
        if (depth_ == colour_depth::eight && COLOR_PAIRS < pair_count(depth_))
            depth_ = colour_depth::none;
    }
    terminal_pairs_ = COLOR_PAIRS;
    const int foregrounds = depth_ == colour_depth::sixteen ? 16 : 8;
    for (int background = 0; depth_ != colour_depth::none && background < 8; ++background)
        for (int foreground = 0; foreground < foregrounds; ++foreground) {
            // A result of 0 means the combination has no pair of its own, so there is nothing to
            // define.
            if (const int pair = pair_of(foreground, background); pair != 0)
                init_pair(static_cast<short>(pair), static_cast<short>(foreground),
                          static_cast<short>(background));
        }
    // What erase() leaves outside the page: black, like the screen's border.
    if (depth_ != colour_depth::none)
        bkgdset(' ' | COLOR_PAIR(pair_of(7, 0)));
    valid_ = false;
}

int painter::pair_of(int foreground, int background) const {
    return pair_number(foreground, background, depth_, terminal_pairs_);
}

// LINES and COLS are read afresh at each call, so a resize curses has taken in counts from the
// next draw.
bool painter::fits() const { return LINES >= text_rows && COLS >= text_columns; }

// Paints only the cells that differ from drawn_, the copy of the last frame, into curses' window;
// the terminal shows them once the caller refreshes.
void painter::draw(const frame& f) {
    if (!fits()) {
        draw_too_small();
        // The message has overwritten the page, so the first frame that fits again must be painted
        // whole.
        valid_ = false;
        return;
    }
    if (!valid_)
        erase();
    for (int i = 0; i < page_bytes; i += 2) {
        const std::uint8_t code = f.cells[i], attribute = f.cells[i + 1];
        // Only cells with attribute bit 7 depend on the blink phase: when it flips, an unchanged
        // 87h cell is painted again and an unchanged 07h cell is skipped.
        const bool blink_changed = (attribute & 0x80) && f.blink_visible != blink_drawn_;
        if (valid_ && !blink_changed && code == drawn_[i] && attribute == drawn_[i + 1])
            continue;
        // Two bytes make a cell: with 80 columns, i = 162 is cell 81, which is row 1, column 1.
        put_cell(i / 2 / text_columns, i / 2 % text_columns, code, attribute, f.blink_visible);
    }
    drawn_ = f.cells;
    blink_drawn_ = f.blink_visible;
    valid_ = true;
}

void painter::put_cell(int row, int column, std::uint8_t code, std::uint8_t attribute, bool blink) {
    const cell_look look = look_of(code, attribute, blink, depth_, unicode_);
    attr_t attributes = look.bold ? A_BOLD : A_NORMAL;
    if (depth_ == colour_depth::none && look.background != 0)
        attributes |= A_REVERSE;  // a light background still shows as one
    // setcchar takes a terminated wide string, hence the trailing 0.
    const wchar_t glyph[2] = {static_cast<wchar_t>(look.glyph), 0};
    cchar_t cell;
    setcchar(&cell, glyph, attributes,
             static_cast<short>(pair_of(look.foreground, look.background)), nullptr);
    // The bottom-right cell reports an error for the cursor it cannot
    // advance; the glyph is placed all the same.
    mvadd_wch(row, column, &cell);
}

void painter::draw_too_small() {
    erase();
    char size[96];
    std::snprintf(size, sizeof size, "This one is %dx%d: enlarge it to continue.", COLS, LINES);
    int row = 0;
    for (const char* paragraph : {"Quarnelo needs a terminal of at least 80x25 characters.",
                                  static_cast<const char*>(size)})
        for (const std::string& line : wrap_words(paragraph, COLS))
            if (row < LINES)
                mvaddnstr(row++, 0, line.c_str(), COLS);
}

std::vector<std::string> wrap_words(const std::string& text, int width) {
    std::vector<std::string> lines;
    // A width of 0 would make the cutting loop below erase nothing and never end; a negative one
    // would turn into a huge unsigned limit.
    if (width < 1)
        return lines;
    const auto columns = static_cast<std::size_t>(width);
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string::npos)
            break;
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        at = end;
        // The 1 is the joining space. At width 10, "enlarge" and "it" fit exactly (7 + 1 + 2), and
        // "to" would make 13, so it starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            lines.push_back(line);
            line.clear();
        }
        // The line is empty whenever this loop runs, as an overlong word has just flushed it, so
        // the pieces stay in order. At width 4, "characters" gives "char" and "acte", and "rs"
        // begins the next line.
        for (; word.size() > columns; word.erase(0, columns))
            lines.push_back(word.substr(0, columns));  // longer than a line: cut
        if (!word.empty())
            line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

int painter::box_pair() const {
    // Without colours the box stands out by A_REVERSE instead, which the drawing code adds itself.
    if (depth_ == colour_depth::none)
        return 0;
    return pair_of(depth_ == colour_depth::sixteen ? 15 : 7, 4);  // white on blue
}

void painter::put_text(int row, int column, const char* utf8, int width, int pair, bool bold) {
    const std::size_t bytes = std::strlen(utf8);
    attr_t attributes = bold ? A_BOLD : A_NORMAL;
    if (depth_ == colour_depth::none)
        attributes |= A_REVERSE;
    attr_set(attributes, static_cast<short>(pair), nullptr);
    // Blanks the whole field first, so nothing drawn there earlier shows past the end of the text.
    mvhline(row, column, ' ', width);
    mvaddnstr(row, column, utf8, static_cast<int>(bytes));
    attr_set(A_NORMAL, 0, nullptr);
}

// Measures the text in one pass and draws it in a second. drawn_ is left alone, so draw() would
// take the covered cells as current and leave the box standing; callers invalidate the painter
// when the box goes.
void painter::draw_box(const char* title, const char* text, const char* hints) {
    int width = std::max(columns_of(title, std::strlen(title)), columns_of(hints, std::strlen(hints)));
    int lines = 0;
    for_each_line(text, [&](const char* line, std::size_t bytes) {
        width = std::max(width, columns_of(line, bytes));
        ++lines;
    });
    const int screen_rows = std::min(LINES, text_rows), screen_columns = std::min(COLS, text_columns);
    // The 4 is a border and a blank column on each side.
    width = std::min(width + 4, screen_columns);
    // The 6 rows are two borders, the title, the hints and a blank row on either side of the text.
    // Two lines of text make 8 rows, which on a 25-row page start at row 8.
    const int height = std::min(lines + 6, screen_rows);
    const int top = (screen_rows - height) / 2, left = (screen_columns - width) / 2;
    const int pair = box_pair();

    attr_set(depth_ == colour_depth::none ? A_REVERSE : A_NORMAL, static_cast<short>(pair), nullptr);
    for (int row = top; row < top + height; ++row)
        mvhline(row, left, ' ', width);
    // Must precede put_text, which resets the attributes the border is drawn with.
    box_border(top, left, height, width);
    put_text(top + 1, left + 2, title, width - 4, pair, true);
    int row = top + 3;
    for_each_line(text, [&](const char* line, std::size_t bytes) {
        // Set again because put_text left the attributes normal after the title.
        attr_set(depth_ == colour_depth::none ? A_REVERSE : A_NORMAL, static_cast<short>(pair), nullptr);
        if (row < top + height - 1)
            mvaddnstr(row++, left + 2, line, static_cast<int>(bytes));
    });
    // Comes after the text: when the height was cut to the screen, a text line may have landed on
    // this row, and put_text blanks it before writing the hints.
    put_text(top + height - 2, left + 2, hints, width - 4, pair, false);
    attr_set(A_NORMAL, 0, nullptr);
}

// Draws in whatever attributes the caller has set. The edges are 2 shorter than the box because
// the corners take both ends.
void painter::box_border(int top, int left, int height, int width) {
    mvaddch(top, left, ACS_ULCORNER);
    mvhline(top, left + 1, ACS_HLINE, width - 2);
    mvaddch(top, left + width - 1, ACS_URCORNER);
    mvvline(top + 1, left, ACS_VLINE, height - 2);
    mvvline(top + 1, left + width - 1, ACS_VLINE, height - 2);
    mvaddch(top + height - 1, left, ACS_LLCORNER);
    mvhline(top + height - 1, left + 1, ACS_HLINE, width - 2);
    mvaddch(top + height - 1, left + width - 1, ACS_LRCORNER);
}

}  // namespace screen_runtime::terminal
