// SPDX-License-Identifier: GPL-2.0-or-later
// Failure reports and critical errors in boxes of our own.
//
// A box is a second window that the main thread's loop runs beside the
// screen, drawn with the screen's font. The thread that asks waits for the
// loop's answer and gives up within a few tens of milliseconds of a close
// request; the loop then takes the box down. No other process and no other
// thread ever touches the display, so a box cannot outlive the program nor
// be left behind by it.
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/glyphs.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/sdl2/frontend.hpp"

namespace screen_runtime::sdl2 {

using namespace std::chrono_literals;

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
    paint();
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
    return true;
}

void box_window::close() {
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
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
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

void report_on_stderr(const char* title, const char* text, const char* outcome) noexcept {
    const auto put = [](const char* s) { write_all(2, s, std::strlen(s)); };
    put("quarnelo: ");
    put(title);
    put(": ");
    for (const char* p = text; *p; ++p)
        write_all(2, *p == '\n' ? " / " : p, *p == '\n' ? 3 : 1);
    put(" (");
    put(outcome);
    put(")\n");
}


// The loop's side. Runs on the main thread between its waits.
void frontend::serve_boxes() {
    std::lock_guard lock(box_mutex_);
    const struct {
        sdl2::box_request* request;
        sdl2::box_window& window;
    } slots[] = {{critical_, critical_box_}, {question_, question_box_}};
    for (const auto& slot : slots) {
        sdl2::box_request* r = slot.request;
        if (r && r->result == sdl2::box_request::waiting && !slot.window.is_open()) {
            if (!slot.window.open(window_, r->critical, r->title, r->text, r->buttons, r->button_count)) {
                std::snprintf(r->error, sizeof r->error, "%s", SDL_GetError());
                r->result = sdl2::box_request::no_box;
                box_answered_.notify_all();
            }
        }
        if (slot.window.is_open() && (!r || r->result != sdl2::box_request::waiting)) {
            slot.window.close();  // answered, or given up on by its thread
            give_focus_back();
        }
    }
}

// With no window manager the focus would go nowhere when a box goes.
void frontend::give_focus_back() {
    if (window_ && !critical_box_.is_open() && !question_box_.is_open()) {
        SDL_RaiseWindow(window_);
        SDL_SetWindowInputFocus(window_);
    }
}

bool frontend::box_event(const SDL_Event& event) {
    const Uint32 id = sdl2::event_window(event);
    for (sdl2::box_window* box : {&critical_box_, &question_box_}) {
        if (!box->is_open() || id != box->id() || event.type == SDL_KEYDOWN)
            continue;
        if (box->handle(event))
            answer_box(*box);
        return true;
    }
    return false;
}

// While a box is up, keys go to it whichever window has the focus; the
// close keys still close.
bool frontend::box_key(const SDL_Event& event) {
    sdl2::box_window* box = critical_box_.is_open() ? &critical_box_ : question_box_.is_open() ? &question_box_ : nullptr;
    if (!box)
        return false;
    if (box->take_key(event.key.keysym.sym)) {
        if (box->chosen() >= 0)
            answer_box(*box);
    } else {
        keys_sink_.accepting = false;
        keys_.key_down(event.key.keysym.scancode, event.key.keysym.mod);
    }
    return true;
}

void frontend::answer_box(sdl2::box_window& box) {
    {
        std::lock_guard lock(box_mutex_);
        sdl2::box_request* r = &box == &critical_box_ ? critical_ : question_;
        if (r && r->result == sdl2::box_request::waiting)
            r->result = box.chosen();
        box_answered_.notify_all();
    }
    box.close();
    give_focus_back();
}

int frontend::wait_for_box(sdl2::box_request& request, sdl2::box_request*& slot) {
    host& h = *host_;
    {
        std::lock_guard lock(box_mutex_);
        if (loop_ == loop_state::after || slot) {
            std::snprintf(request.error, sizeof request.error, "the window has closed");
            return sdl2::box_request::no_box;
        }
        slot = &request;
    }
    wake();
    int result;
    {
        std::unique_lock lock(box_mutex_);
        // Looks at the close flag itself: the thread that would pass a
        // close on may be the one waiting here.
        while (request.result == sdl2::box_request::waiting && loop_ != loop_state::after &&
               !h.close_requested())
            box_answered_.wait_for(lock, 20ms);
        result = request.result;
        slot = nullptr;
    }
    wake();  // the loop takes the box down
    if (result == sdl2::box_request::waiting) {
        if (h.close_requested())
            return -2;
        std::snprintf(request.error, sizeof request.error, "the window has closed");
        return sdl2::box_request::no_box;
    }
    return result;
}

answer frontend::ask_yes_no(const std::string& title, const std::string& text) {
    static const char* const buttons[] = {"Yes", "No"};
    sdl2::box_request request{title.c_str(), text.c_str(), buttons, 2, false};
    const int chosen = wait_for_box(request, question_);
    if (chosen == -2)
        return answer::closed;
    if (chosen < 0) {
        const std::string outcome = std::string("no message box: ") + request.error + "; answered No";
        sdl2::report_on_stderr(title.c_str(), text.c_str(), outcome.c_str());
        return answer::no;
    }
    return chosen == 0 ? answer::yes : answer::no;
}

int frontend::critical_on_main_thread(const char* title, const char* text) noexcept {
    static const char* const buttons[] = {"OK"};
    host& h = the_host();
    sdl2::box_window& box = critical_box_;
    if (!box.open(window_, true, title, text, buttons, 1))
        return sdl2::box_request::no_box;
    while (!h.close_requested()) {
        SDL_Event event;
        while (SDL_PollEvent(&event) == 1) {
            if (event.type == SDL_KEYDOWN) {
                if (box.take_key(event.key.keysym.sym)) {
                    if (box.chosen() >= 0)
                        return 0;
                } else {
                    keys_sink_.accepting = false;
                    keys_.key_down(event.key.keysym.scancode, event.key.keysym.mod);
                }
            } else if (sdl2::event_window(event) == box.id()) {
                if (box.handle(event))
                    return 0;
            } else if (event.type == SDL_QUIT ||
                       (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                return -2;
            }
        }
        drain_wakes();
        if (display_fd_ >= 0) {
            SDL_PumpEvents();
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
                QLength(display_) > 0)
                continue;
            pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {display_fd_, POLLIN, 0}};
            poll(fds, 2, 20);  // a signal's close shows in the flag: look at it now and then
        } else {
            SDL_WaitEventTimeout(nullptr, 20);
        }
    }
    return -2;
}

void frontend::show_critical(const char* title, const char* text) noexcept {
    static const char* const buttons[] = {"OK"};
    int chosen = sdl2::box_request::no_box;
    sdl2::box_request request{title, text, buttons, 1, true};
    if (std::this_thread::get_id() == main_thread_) {
        chosen = critical_on_main_thread(title, text);
        if (chosen == sdl2::box_request::no_box)
            std::snprintf(request.error, sizeof request.error, "%s", SDL_GetError());
    } else {
        chosen = wait_for_box(request, critical_);
    }
    if (chosen == sdl2::box_request::no_box) {
        char outcome[sizeof request.error + 32];
        std::snprintf(outcome, sizeof outcome, "no message box: %s", request.error);
        sdl2::report_on_stderr(title, text, outcome);
    }
}

}  // namespace screen_runtime::sdl2
