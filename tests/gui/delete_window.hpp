// What a window manager sends for a window's close button, sent straight to
// the window. Include it last: Xlib's macros (None, Status, True, ...) clash
// with names in other headers.
#pragma once

#include <X11/Xlib.h>

#include <string>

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

}  // namespace quarnelo::testing
