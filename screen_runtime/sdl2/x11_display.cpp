// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/sdl2/x11_display.hpp"

#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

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
