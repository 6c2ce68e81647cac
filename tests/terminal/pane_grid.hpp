// SPDX-License-Identifier: GPL-2.0-or-later
// A pane captured with colours (tmux capture-pane -p -e -N) read back into
// cells: each its character and terminal colour numbers, -1 for "default".
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace quarnelo::testing {

// Turns captured text with colour sequences into a grid of cells that tests can look up by row and
// column. The constructor walks the bytes once with a pen, a cell holding the current colours and
// boldness: sequences change the pen, and each character is stored as a copy of it with its own
// glyph. Rows keep their captured length, and lookups outside them give a default blank.
struct pane_cell {
    char32_t glyph = U' ';
    int foreground = -1;
    int background = -1;
    bool bold = false;
};

class pane_grid {
public:
    explicit pane_grid(const std::string& captured) {
        // The pen lives outside the loop and a newline does not reset it, so colours carry over to
        // the next row until a sequence changes them.
        pane_cell pen;
        rows_.emplace_back();
        for (std::size_t i = 0; i < captured.size();) {
            const unsigned char byte = static_cast<unsigned char>(captured[i]);
            if (byte == '\n') {
                rows_.emplace_back();
                ++i;
            } else if (byte == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
                i = read_sgr(captured, i + 2, pen);
            } else {
                pane_cell cell = pen;
                // Moves i past all bytes of the character, so the loop needs no step of its own
                // here.
                cell.glyph = decode_utf8(captured, i);
                rows_.back().push_back(cell);
            }
        }
    }

    // Row and column from 0; beyond what was captured is a default blank.
    pane_cell at(int row, int column) const {
        if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
            column >= static_cast<int>(rows_[row].size()))
            return {};
        return rows_[row][column];
    }

private:
    static char32_t decode_utf8(const std::string& s, std::size_t& i) {
        const unsigned char lead = static_cast<unsigned char>(s[i++]);
        // The lead byte gives the number of bytes to follow. For é, C3 A9, that is one: 0x03
        // shifted left by six, plus 0x29, is 0xE9.
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        char32_t c = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F : lead;
        for (; extra > 0 && i < s.size(); --extra)
            c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
        return c;
    }

    // Applies "ESC [ p;p;... m" to the pen; returns the index past it.
    static std::size_t read_sgr(const std::string& s, std::size_t i, pane_cell& pen) {
        // Starts with one zero, so that "ESC [ m" without parameters works as a reset.
        std::vector<int> parameters{0};
        for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';' || s[i] == ':'); ++i) {
            if (s[i] == ';' || s[i] == ':')
                parameters.push_back(0);
            else
                parameters.back() = parameters.back() * 10 + (s[i] - '0');
        }
        if (i < s.size() && s[i] == 'm')
            apply(parameters, pen);
        // Steps over the final byte, whatever it is; a sequence ending in something other than m
        // leaves the pen alone. In a cut-off sequence the result lies past the end, which stops
        // the constructor's loop.
        return i + 1;
    }

    static void apply(const std::vector<int>& p, pane_cell& pen) {
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int v = p[k];
            if (v == 0) {
                pen = pane_cell{};
            } else if (v == 1) {
                pen.bold = true;
            } else if (v == 22) {
                pen.bold = false;
            } else if (v >= 30 && v <= 37) {
                pen.foreground = v - 30;
            } else if (v >= 90 && v <= 97) {
                pen.foreground = v - 90 + 8;
            } else if (v == 39) {
                pen.foreground = -1;
            } else if (v >= 40 && v <= 47) {
                pen.background = v - 40;
            } else if (v >= 100 && v <= 107) {
                pen.background = v - 100 + 8;
            } else if (v == 49) {
                pen.background = -1;
            } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                (v == 38 ? pen.foreground : pen.background) = p[k + 2];
                // Skips the 5 and the colour number. In 38;5;1 the 1 would otherwise be read as
                // bold.
                k += 2;
            }
        }
    }

    std::vector<std::vector<pane_cell>> rows_;
};

}  // namespace quarnelo::testing
