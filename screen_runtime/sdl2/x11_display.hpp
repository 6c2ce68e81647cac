// SPDX-License-Identifier: GPL-2.0-or-later
// What the window needs of an X display that SDL does not offer: the
// connection under the window, for the loop to sleep on beside its wake
// pipe, and the pixel density the desktop asks for.
#pragma once

#include <SDL.h>

struct _XDisplay;  // Xlib's, named here without its macros

namespace screen_runtime::sdl2 {

class x11_connection {
public:
    // Takes the connection of a window on X11; false for another driver's.
    bool attach(SDL_Window* window);
    void detach();
    // The connection's socket; -1 when none is attached.
    int fd() const { return fd_; }
    // Events Xlib has already read off the socket (in SDL's own round trips
    // after a pump): the socket would not show them.
    bool holds_events() const;
    // Whether full screen can be had: true unless the window is on X with
    // no window manager there to carry it out.
    bool full_screen_possible() const;

private:
    _XDisplay* display_ = nullptr;
    int fd_ = -1;
};

// Whether a window manager on the display carries out full screen
// (_NET_WM_STATE_FULLSCREEN, which SDL asks for). Without one nothing changes
// on the screen, while SDL waits 100 ms for a change and then takes the
// window to be the screen's size, so the page would be painted off its
// centre and cut. Null: a connection of its own, for the display SDL uses.
bool x11_manager_does_full_screen(_XDisplay* display);

// Xft.dpi from the X server's resources, which desktops set from their
// scale setting; 96 (unscaled) where there is none or no server.
int x11_desktop_dpi();

}  // namespace screen_runtime::sdl2
