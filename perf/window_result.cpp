// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the benchmark's own result out of its window: waits for the window
// titled "Quarnelo" on $DISPLAY, then reads row 4 back from the server every
// 20 ms until it holds the result line, and prints the number after
// "Result:", the program's own measure of its sweep. One small X request per look, from one long-lived process, so
// watching costs the sweep next to nothing (screenshot tools started in a
// loop cost most of a core). The page may be scaled (--scale, a larger
// window): it is read where the window's size puts it, one pixel a square.
//
//   window_result [timeout seconds]      exit 0 with the number, 1 otherwise
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/core/scaling.hpp"

namespace {

constexpr int glyph_height = 16;
constexpr int result_row = 4;  // 1-based, as the program counts rows

std::optional<Window> find_window(Display* display, Window under, const char* title) {
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root_return, &parent_return, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

bool x_error = false;
int note_x_error(Display*, XErrorEvent*) {
    x_error = true;  // the window closed under us: reported by the caller
    return 0;
}

std::optional<std::string> read_result_row(Display* display, Window window) {
    x_error = false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || x_error)
        return std::nullopt;
    const screen_runtime::page_placement at = screen_runtime::place_page(attributes.width, attributes.height);
    const int f = at.factor;
    XImage* image = XGetImage(display, window, at.x, at.y + (result_row - 1) * glyph_height * f,
                              static_cast<unsigned>(screen_runtime::picture_width * f),
                              static_cast<unsigned>(glyph_height * f), AllPlanes, ZPixmap);
    if (!image || x_error) {
        if (image)
            XDestroyImage(image);
        return std::nullopt;
    }
    // The image holds row 4 alone: its top line is the picture's line 48.
    const auto pixel = [&](int x, int y) {
        return static_cast<std::uint32_t>(XGetPixel(image, x * f, (y - (result_row - 1) * glyph_height) * f)) &
               0xFFFFFFu;
    };
    std::string row = screen_runtime::picture_row_text(pixel, result_row, 0x07);
    XDestroyImage(image);
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    const int timeout_s = argc > 1 ? std::atoi(argv[1]) : 600;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_result: cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(note_x_error);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    std::optional<Window> window;
    while (!(window = find_window(display, DefaultRootWindow(display), "Quarnelo"))) {
        if (std::chrono::steady_clock::now() > until) {
            std::fprintf(stderr, "window_result: no window titled Quarnelo\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The line is printed in pieces, so a frame may show it half written:
    // the same reading twice, more than a frame apart, is the whole line.
    std::string seen;
    while (std::chrono::steady_clock::now() < until) {
        const std::optional<std::string> row = read_result_row(display, *window);
        if (!row) {
            std::fprintf(stderr, "window_result: the window went away before its result\n");
            return 1;
        }
        if (row->starts_with("Result:") && row->size() > 7 && *row == seen) {
            const std::size_t start = row->find_first_not_of(' ', 7);
            std::printf("%s\n", row->substr(start, row->find(' ', start) - start).c_str());
            XCloseDisplay(display);
            return 0;
        }
        seen = row->starts_with("Result:") ? *row : std::string();
        std::this_thread::sleep_for(std::chrono::milliseconds(seen.empty() ? 20 : 100));
    }
    std::fprintf(stderr, "window_result: no result line within %d s\n", timeout_s);
    return 1;
}
