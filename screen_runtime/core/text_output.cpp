// SPDX-License-Identifier: GPL-2.0-or-later
// Cursor text: printing with the line-fit rule, line ends with scrolling of
// the print region, clearing, the cursor and the window title.
#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/state.hpp"

namespace screen_runtime::detail {
namespace {

// Prints by writing character and attribute bytes into the text page's cells while moving the
// cursor kept in the program thread's screen state. Printing and line ends both go down through
// next_line, which scrolls the print region when the cursor is at or below its bottom. Text that
// ends in the last column leaves that move held until the next print or line end makes it, or a
// clear or cursor placement drops it. While a failure is held, the public calls return without
// effect.
constexpr std::int32_t illegal_function_call = 5;

void blank_rows(int first_row, int last_row) {
    const std::uint8_t attribute = screen().attribute();
    for (std::uint32_t a = cell_address(first_row, 1); a < cell_address(last_row + 1, 1); a += 2) {
        poke(a, blank_character);
        poke(a + 1, attribute);
    }
}

// Rows 2-24 move up one and row 24 is blanked; row 25 never scrolls.
void scroll_print_region() {
    screen_state& s = screen();
    // Ascending order matters: each byte is read one row ahead of where it is written, before the
    // loop overwrites it.
    for (std::uint32_t a = cell_address(s.region_top, 1); a < cell_address(s.region_bottom, 1); ++a)
        poke(a, peek(a + row_bytes));
    blank_rows(s.region_bottom, s.region_bottom);
}

void next_line() {
    screen_state& s = screen();
    s.move_held = false;
    s.column = 1;
    // The test is >= because set_cursor can put the cursor on row 25: a line end there scrolls
    // rows 1 to 24 and continues on row 24.
    if (s.row >= s.region_bottom) {
        scroll_print_region();
        s.row = s.region_bottom;
    } else {
        ++s.row;
    }
}

}  // namespace
}  // namespace screen_runtime::detail

namespace screen_runtime {

using namespace detail;

void set_window_title(const Text& title) {
    if (program.failure_held)
        return;
    {
        std::lock_guard lock(shared().title_mutex);
        shared().title = title;
    }
    // The title lock is already released here, so the front end is not woken while this thread
    // holds it.
    if (frontend* front = shared().front)
        front->wake();
}

void select_screen_mode(std::int32_t mode) {
    if (program.failure_held)
        return;
    // The runtime starts in mode 0, so asking for it changes nothing.
    if (mode != 0)
        raise_failure(illegal_function_call);
}

void clear_screen() {
    if (program.failure_held)
        return;
    blank_rows(1, text_rows);
    screen_state& s = screen();
    s.row = s.column = 1;
    s.move_held = false;
}

void clear_screen(std::int32_t area) {
    if (program.failure_held)
        return;
    if (area == 0 || area == 1) {  // the whole screen; text mode has no graphics viewport
        clear_screen();
    } else if (area == 2) {        // the print region only
        screen_state& s = screen();
        blank_rows(s.region_top, s.region_bottom);
        s.row = s.region_top;
        s.column = 1;
        s.move_held = false;
    } else {
        raise_failure(illegal_function_call);
    }
}

void set_cursor(std::int32_t row, std::int32_t column) {
    if (program.failure_held)
        return;
    // Checked before any change, so a refused position leaves the cursor and a held move as they
    // were.
    if (row < 1 || row > text_rows || column < 1 || column > text_columns) {
        raise_failure(illegal_function_call);
        return;
    }
    screen_state& s = screen();
    s.row = row;
    s.column = column;
    s.move_held = false;
}

void print_text(const Text& text) {
    if (program.failure_held || text.empty())
        return;
    screen_state& s = screen();
    // A held move comes first. Otherwise a piece that would pass column 80 starts on a new line,
    // unless it is already at column 1: from column 75, 6 characters stay and 7 move down.
    if (s.move_held)
        next_line();
    else if (s.column != 1 && s.column + static_cast<std::int64_t>(text.size()) - 1 > text_columns)
        next_line();
    const std::uint8_t attribute = screen().attribute();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t address = cell_address(s.row, s.column);
        poke(address, text[i]);
        poke(address + 1, attribute);
        // Past column 80 a longer piece wraps at once, but its last character only holds the move,
        // so a full row followed by end_line goes down one line, not two.
        if (s.column < text_columns)
            ++s.column;
        else if (i + 1 < text.size())
            next_line();
        else
            s.move_held = true;
    }
}

void end_line() {
    if (program.failure_held)
        return;
    next_line();
    if (line_end_observer)
        line_end_observer();
}

}  // namespace screen_runtime
