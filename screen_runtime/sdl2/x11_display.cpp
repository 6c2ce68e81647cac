// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/sdl2/x11_display.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace screen_runtime::sdl2 {

bool x11_connection::attach(SDL_Window* window) {
    detach();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    display_ = info.info.x11.display;
    fd_ = ConnectionNumber(display_);
    return true;
}

void x11_connection::detach() {
    display_ = nullptr;
    fd_ = -1;
}

bool x11_connection::holds_events() const { return display_ && QLength(display_) > 0; }

bool x11_connection::full_screen_possible() const { return !display_ || x11_manager_does_full_screen(display_); }

namespace {

// A property of 32-bit items (XIDs, atoms); empty when it is not there.
std::vector<unsigned long> property(Display* display, Window window, Atom name, Atom type) {
    Atom got_type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, name, 0, 4096, False, type, &got_type, &format, &count, &left, &data) ==
            Success &&
        got_type == type && format == 32 && data)
        items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return items;
}

bool window_error = false;

}  // namespace

// As the window manager specification has it: the root names a check window
// that names itself (a manager that has gone leaves the root's name behind),
// and the root's list of what is supported holds full screen.
bool x11_manager_does_full_screen(_XDisplay* given) {
    Display* display = given ? given : XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    bool managed = false;
    if (const auto named = property(display, root, check, XA_WINDOW); named.size() == 1) {
        // A check window that has gone is an error reply, not the end of us.
        XSync(display, False);
        window_error = false;
        const auto old_handler = XSetErrorHandler([](Display*, XErrorEvent*) {
            window_error = true;
            return 0;
        });
        const auto itself = property(display, named[0], check, XA_WINDOW);
        XSync(display, False);
        XSetErrorHandler(old_handler);
        managed = !window_error && itself.size() == 1 && itself[0] == named[0];
    }
    bool full_screen = false;
    if (managed) {
        const Atom wanted = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        for (const unsigned long atom : property(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM))
            full_screen = full_screen || atom == wanted;
    }
    if (!given)
        XCloseDisplay(display);
    return full_screen;
}

// The physical size a monitor reports says nothing of the size at which the
// user wants things; the desktop's setting does.
int x11_desktop_dpi() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 96;
    int dpi = 96;
    if (const char* resources = XResourceManagerString(display)) {
        for (const char* line = resources; line && *line;) {
            if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
                const double given = std::strtod(line + 8, nullptr);
                if (given >= 24 && given <= 2400)
                    dpi = static_cast<int>(given + 0.5);
            }
            line = std::strchr(line, '\n');
            line = line ? line + 1 : nullptr;
        }
    }
    XCloseDisplay(display);
    return dpi;
}

}  // namespace screen_runtime::sdl2
