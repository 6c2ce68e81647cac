// SPDX-License-Identifier: GPL-2.0-or-later
// Requests the tests make of the X server themselves. Include it last:
// Xlib's macros (None, Status, True, ...) clash with names in other headers.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quarnelo::testing {

// WM_DELETE_WINDOW to the window's owner; false if the server is gone.
inline bool send_delete_window(const std::string& display_name, unsigned long window) {
    // A window that has just gone is no fault of the test: Xlib's default
    // handler would end the test binary.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// Gives each keysym a keycode of its own that nothing else uses, so that
// xdotool types it without changing the keymap around each press: a program
// that reads the press after xdotool has changed the map back sees no
// character (about one run in a hundred under load). False if no keycode is free.
inline bool map_on_spare_keycodes(const std::string& display_name, const std::vector<std::string>& keysyms) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display)
        return false;
    int low = 0, high = 0, per_code = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &per_code);
    std::size_t next = 0;
    for (int code = high; code >= low && next < keysyms.size(); --code) {
        bool spare = true;
        for (int i = 0; i < per_code; ++i)
            spare = spare && map[(code - low) * per_code + i] == NoSymbol;
        if (!spare)
            continue;
        KeySym sym = XStringToKeysym(keysyms[next++].c_str());
        XChangeKeyboardMapping(display, code, 1, &sym, 1);
    }
    XFree(map);
    XSync(display, False);
    XCloseDisplay(display);
    return next == keysyms.size();
}

}  // namespace quarnelo::testing

namespace quarnelo::testing {

// Resizes the window back and forth for `seconds`, `per_second` times a
// second (0: as fast as the server takes them), as a user dragging a corner
// would with no window manager between. The number of resizes sent; -1 if
// the server is gone.
inline int resize_repeatedly(const std::string& display_name, unsigned long window, double seconds,
                             int per_second) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display)
        return -1;
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto until = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    int sent = 0;
    for (; clock::now() < until; ++sent) {
        XResizeWindow(display, window, static_cast<unsigned>(700 + sent % 7 * 40),
                      static_cast<unsigned>(450 + sent % 5 * 30));
        if (per_second > 0) {
            XFlush(display);
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000L * (sent + 1) / per_second));
        } else {
            XSync(display, False);  // as fast as it is served, not faster
        }
    }
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

}  // namespace quarnelo::testing
