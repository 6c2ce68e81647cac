// SPDX-License-Identifier: GPL-2.0-or-later
// A message box's window: its layout, its drawing in the screen's font, and
// its answers to keys, clicks and its close button.
#include "screen_runtime/sdl2/message_box.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/glyphs.hpp"

namespace screen_runtime::sdl2 {
namespace {

constexpr int margin = 24;
constexpr int button_height = 28, button_gap = 12, button_min_width = 88;
constexpr int longest_line = 96;  // characters; longer lines are cut

// The next character of UTF-8 text as a screen code ('?' for what the font
// lacks or what is not UTF-8); advances p.
std::uint8_t next_code(const char*& p) {
    const char32_t c = next_utf8(p, p + std::strlen(p));
    if (c == 0xFFFD)
        return '?';
    if (c == '\t')
        return ' ';
    const std::optional<std::uint8_t> code = unicode_to_cp437(c);
    return code ? *code : '?';
}

// Characters in the line starting at p (up to '\n' or the end).
int line_length(const char* p) {
    int n = 0;
    while (*p && *p != '\n') {
        next_code(p);
        ++n;
    }
    return n;
}

int label_width(const char* label) { return std::max(button_min_width, line_length(label) * glyph_width + 32); }

int line_count(const char* text) {
    int lines = 1;
    for (const char* p = text; *p; ++p)
        lines += *p == '\n';
    return lines;
}

// Draws on a locked surface of 4 bytes a pixel, or through SDL_FillRect.
class pen {
public:
    explicit pen(SDL_Surface* s) : s_(s), direct_(s->format->BytesPerPixel == 4) {}
    Uint32 colour(std::uint32_t rgb) const {
        return SDL_MapRGB(s_->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                          static_cast<Uint8>(rgb));
    }
    void fill(int x, int y, int w, int h, Uint32 c) {
        const SDL_Rect r{x, y, w, h};
        SDL_FillRect(s_, &r, c);
    }
    void dot(int x, int y, Uint32 c) {
        if (x < 0 || y < 0 || x >= s_->w || y >= s_->h)
            return;
        if (direct_)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s_->pixels) + y * s_->pitch)[x] = c;
        else
            fill(x, y, 1, 1, c);
    }
    // One line of text (up to '\n'); returns where it stopped.
    const char* text(int x, int y, const char* p, Uint32 c) {
        for (int n = 0; *p && *p != '\n'; ++n) {
            const std::uint8_t code = next_code(p);
            if (n >= longest_line)
                continue;
            const auto& glyph = vga_glyphs[code];
            for (int row = 0; row < glyph_height; ++row)
                for (int col = 0; col < glyph_width; ++col)
                    if (glyph[static_cast<std::size_t>(row)] & (0x80 >> col))
                        dot(x + n * glyph_width + col, y + row, c);
        }
        return p;
    }

private:
    SDL_Surface* s_;
    bool direct_;
};

}  // namespace

bool box_window::open(SDL_Window* parent, bool critical, const char* title, const char* text,
                      const char* const* buttons, int button_count) {
    close();
    critical_ = critical;
    // The box keeps its own copy: the thread that asked may stop waiting
    // (a close, a signal) and free its text while the loop still paints.
    std::size_t kept = std::min(std::strlen(text), sizeof text_ - 1);
    if (kept < std::strlen(text))  // cut before a character that does not fit whole
        while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80)
            --kept;
    std::memcpy(text_, text, kept);
    text_[kept] = '\0';
    text = text_;
    buttons_ = buttons;
    button_count_ = button_count;
    selected_ = 0;
    chosen_ = -1;
    int widest = 0;
    for (const char* p = text; *p;) {
        widest = std::max(widest, std::min(longest_line, line_length(p)) * glyph_width);
        while (*p && *p != '\n')
            ++p;
        if (*p)
            ++p;
    }
    int row = (button_count - 1) * button_gap;
    for (int i = 0; i < button_count; ++i)
        row += label_width(buttons[i]);
    width_ = std::max({widest, row, 240}) + 2 * margin;
    height_ = margin + line_count(text) * glyph_height + margin + button_height + margin / 2 + 4;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (parent) {
        int px = 0, py = 0, pw = 0, ph = 0;
        SDL_GetWindowPosition(parent, &px, &py);
        SDL_GetWindowSize(parent, &pw, &ph);
        x = px + (pw - width_) / 2;
        y = py + (ph - height_) / 2;
    }
    // Kept above the screen by a window manager, given the keyboard by us.
    window_ = SDL_CreateWindow(title, x, y, width_, height_, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!window_)
        return false;
    id_ = SDL_GetWindowID(window_);
    if (parent)
        SDL_SetWindowModalFor(window_, parent);
    SDL_ShowWindow(window_);
    if (on_wayland() && !frames_.attach(window_)) {
        close();
        return false;
    }
    paint();
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
    return true;
}

void box_window::close() {
    frames_.detach();
    if (window_)
        SDL_DestroyWindow(window_);
    window_ = nullptr;
    id_ = 0;
}

SDL_Rect box_window::button_rect(int i) const {
    int row = (button_count_ - 1) * button_gap;
    for (int b = 0; b < button_count_; ++b)
        row += label_width(buttons_[b]);
    int x = (width_ - row) / 2;
    for (int b = 0; b < i; ++b)
        x += label_width(buttons_[b]) + button_gap;
    return {x, height_ - margin / 2 - 4 - button_height, label_width(buttons_[i]), button_height};
}

int box_window::button_at(int x, int y) const {
    for (int i = 0; i < button_count_; ++i) {
        const SDL_Rect r = button_rect(i);
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
            return i;
    }
    return -1;
}

void box_window::paint() {
    if (!window_)
        return;
    SDL_Surface* surface = frames_.attached() ? frames_.begin() : SDL_GetWindowSurface(window_);
    if (!surface)
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    pen p(surface);
    const Uint32 face = p.colour(0xAAAAAA), ink = p.colour(0x000000), white = p.colour(0xFFFFFF);
    const Uint32 mark = p.colour(critical_ ? 0xAA0000 : 0x0000AA);
    p.fill(0, 0, surface->w, surface->h, face);
    p.fill(0, 0, surface->w, 4, mark);  // red for a critical error, blue for a question
    int y = margin;
    for (const char* line = text_;; y += glyph_height) {
        line = p.text(margin, y, line, ink);
        if (!*line)
            break;
        ++line;
    }
    for (int i = 0; i < button_count_; ++i) {
        const SDL_Rect r = button_rect(i);
        const bool selected = i == selected_;
        p.fill(r.x, r.y, r.w, r.h, ink);
        p.fill(r.x + 1, r.y + 1, r.w - 2, r.h - 2, selected ? mark : white);
        if (selected)
            p.fill(r.x + 3, r.y + 3, r.w - 6, r.h - 6, mark);
        const int label_x = r.x + (r.w - line_length(buttons_[i]) * glyph_width) / 2;
        p.text(label_x, r.y + (r.h - glyph_height) / 2, buttons_[i], selected ? white : ink);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (frames_.attached())
        frames_.finish();
    else
        SDL_UpdateWindowSurface(window_);
}

bool box_window::take_key(SDL_Keycode key) {
    if (!window_)
        return false;
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        chosen_ = selected_;
        return true;
    case SDLK_ESCAPE:
        chosen_ = button_count_ - 1;
        return true;
    case SDLK_LEFT:
    case SDLK_UP:
        selected_ = (selected_ + button_count_ - 1) % button_count_;
        paint();
        return true;
    case SDLK_RIGHT:
    case SDLK_DOWN:
    case SDLK_TAB:
        selected_ = (selected_ + 1) % button_count_;
        paint();
        return true;
    default:
        return false;
    }
}

bool box_window::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            chosen_ = button_count_ - 1;  // the window's close button: the Escape answer
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN) {
            paint();
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            if (const int i = button_at(event.button.x, event.button.y); i >= 0)
                chosen_ = i;
        break;
    default:
        break;
    }
    return chosen_ >= 0;
}

}  // namespace screen_runtime::sdl2
