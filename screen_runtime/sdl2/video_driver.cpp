// SPDX-License-Identifier: GPL-2.0-or-later
// Which of SDL's video drivers the window takes, and on what terms.
#include "screen_runtime/sdl2/video_driver.hpp"
#include "screen_runtime/sdl2/wayland_display.hpp"

#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace screen_runtime::sdl2 {
namespace {

// The runtime owns the signals (they become close requests); SDL keeps off them.
// The picture goes to the window through the X server's own image path: a
// 3D renderer would only add threads and CPU for a 1:1 copy.
void set_hints() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The boxes are windows of their own: closing one is not the end.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Only drivers that show a window to a user: SDL would otherwise settle
    // for an invisible one where no display can be opened. A Wayland
    // session's own display first, X (there XWayland) where it cannot be
    // opened; Wayland only where there is one, so that its library prints
    // nothing of its own.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", wayland && *wayland ? "wayland,x11" : "x11", 0);
    // With no session bus, SDL's D-Bus library would start one through a
    // helper process: a process of someone else's making, seconds of start-up
    // on a loaded machine (no close works meanwhile), and a bus daemon left
    // behind where the helper exists. The window needs no bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// Drivers that put a window in front of a user. Others SDL offers (dummy,
// offscreen, and names it does not know) show nothing: a run there would
// wait for keys nobody can type.
bool shows_windows(const char* driver) {
    for (const char* name : {"x11", "wayland", "kmsdrm"})
        if (driver && std::strcmp(driver, name) == 0)
            return true;
    return false;
}

// Whether an X server listens on the local socket DISPLAY names (":N",
// ":N.S", "unix:N"). Then a connection it did not take was refused for the
// moment: a server resets when its last client leaves, and refuses whoever
// connects meanwhile, as the window's own check did by disconnecting just
// before the window opened. A bare connect without the setup counts as no
// client, so it sets off no reset itself.
bool local_x_server_listens() {
    const char* given = std::getenv("DISPLAY");
    std::string_view display = given ? given : "";
    if (display.starts_with("unix"))
        display.remove_prefix(4);
    if (!display.starts_with(":"))
        return false;
    display.remove_prefix(1);
    const std::string_view number = display.substr(0, display.find('.'));
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%.*s", static_cast<int>(number.size()),
                  number.data());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool listens = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return listens;
}

}  // namespace

std::string display_problem(const char* what) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string reason = std::string("cannot ") + what + " a window on ";
    if (wayland && *wayland)
        reason += std::string("Wayland display ") + wayland + (display && *display ? std::string(" or display ") + display : "");
    else if (display && *display)
        reason += std::string("display ") + display;
    else
        reason += "any display (DISPLAY is not set)";
    std::string error = SDL_GetError();
    for (char& c : error)
        if (c == '\n' || c == '\r')
            c = ' ';
    return reason + (error.empty() ? "" : ": " + error);
}

std::string init_video() {
    const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;  // by the user, or below
    set_hints();
    // A server that is there but refused us is tried again, within about a second.
    for (int attempt = 0; SDL_InitSubSystem(SDL_INIT_VIDEO) != 0; ++attempt) {
        if (attempt == 5 || !local_x_server_listens())
            return display_problem("open");
        SDL_Delay(50 + 100 * attempt);
    }
    if (const char* driver = SDL_GetCurrentVideoDriver(); !shows_windows(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return std::string("cannot open a window: the video driver \"") + (driver ? driver : "") +
               "\" (SDL_VIDEODRIVER) shows none";
    }
    // A Wayland display that opens may still show no window of ours: found
    // now, before the program runs, rather than by a run nobody sees.
    if (on_wayland()) {
        if (std::string why = wayland_window_problem(); !why.empty()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            const char* display = std::getenv("DISPLAY");
            if (chosen || !display || !*display)
                return why;
            setenv("SDL_VIDEODRIVER", "x11", 1);  // XWayland, the fallback
            return init_video();
        }
    }
    return {};
}

}  // namespace screen_runtime::sdl2
