// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/sdl2/frontend.hpp"

#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/core/scaling.hpp"

namespace screen_runtime::sdl2 {
namespace {

// Repaints are at most this far apart while the picture changes: about 60 a second.
constexpr Uint32 repaint_interval_ms = 16;
// How long a key-down waits for its text before it counts as typing nothing.
constexpr int text_grace_ms = 10;
// Without a display connection to wait on, how often the loop looks for wakes.
constexpr int wake_check_ms = 10;

// Names the display that failed, in one line.
std::string display_problem(const char* what) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string reason = std::string("cannot ") + what + " a window on ";
    if (display && *display)
        reason += std::string("display ") + display;
    else if (wayland && *wayland)
        reason += std::string("Wayland display ") + wayland;
    else
        reason += "any display (DISPLAY is not set)";
    std::string error = SDL_GetError();
    for (char& c : error)
        if (c == '\n' || c == '\r')
            c = ' ';
    return reason + (error.empty() ? "" : ": " + error);
}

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
    // for an invisible one where no display can be opened. Wayland only
    // where there is one, so that its library prints nothing of its own.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", wayland && *wayland ? "x11,wayland" : "x11", 0);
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

// SDL up with a driver that shows windows, or the reason why not.
std::string init_video() {
    set_hints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return display_problem("open");
    if (const char* driver = SDL_GetCurrentVideoDriver(); !shows_windows(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return std::string("cannot open a window: the video driver \"") + (driver ? driver : "") +
               "\" (SDL_VIDEODRIVER) shows none";
    }
    return {};
}

std::string window_unusable_reason() {
    if (std::string why = init_video(); !why.empty())
        return why;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return {};
}

}  // namespace

Uint32 event_window(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    default: return 0;
    }
}


frontend::frontend() = default;

frontend::~frontend() {
    for (int& fd : wake_pipe_)
        if (fd >= 0)
            close(fd);
}

// Only checks that a window can be shown: the window itself opens in run(),
// once the program has something to show.
std::string frontend::start(host& h) {
    host_ = &h;
    keys_sink_.attach(h);
    main_thread_ = std::this_thread::get_id();
    if (wake_pipe_[0] < 0 && pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0)
        return std::string("cannot open a window: no pipe for its loop: ") + std::strerror(errno);
    if (std::string why = init_video(); !why.empty())
        return why;
    std::lock_guard lock(box_mutex_);
    loop_ = loop_state::before;
    return {};
}

std::string frontend::open_window(host& h) {
    title_ = h.title_utf8();
    // Resizable: a larger window, a maximised one or full screen shows the
    // page at the largest whole factor that fits.
    const int scale = sdl2::opening_scale();
    const bool fullscreen = requested_window_options().fullscreen;
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               picture_width * scale, picture_height * scale,
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE |
                                   (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_)
        return display_problem("create");
    SDL_SetWindowMinimumSize(window_, picture_width, picture_height);
    window_id_ = SDL_GetWindowID(window_);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        display_ = info.info.x11.display, display_fd_ = ConnectionNumber(display_);
    SDL_StartTextInput();
    SDL_RaiseWindow(window_);
    return {};
}

void frontend::wake() {
    // A byte in the pipe is enough; a full pipe already holds a wake.
    if (wake_pipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wake_pipe_[1], &byte, 1);
    }
}

void frontend::drain_wakes() {
    char bytes[64];
    while (read(wake_pipe_[0], bytes, sizeof bytes) > 0) {
    }
}

// Returns once an event or a wake may be waiting, or after timeout_ms (-1: no limit).
void frontend::wait_for_events(int timeout_ms) {
    // Reads what the connection holds into SDL's queue, so that nothing
    // waits in Xlib's buffer while we sleep on the socket.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        return;
    if (display_fd_ >= 0) {
        // What SDL's own round trips after its pump (focus, keyboard state)
        // read in sits in Xlib's queue: the socket would not show it.
        if (QLength(display_) > 0)
            return;
        pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {display_fd_, POLLIN, 0}};
        poll(fds, 2, timeout_ms);
        return;
    }
    // Another driver: its own wait, a few milliseconds at a time.
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        pollfd wakes{wake_pipe_[0], POLLIN, 0};
        if (poll(&wakes, 1, 0) > 0)
            return;
        int slice = wake_check_ms;
        if (timeout_ms >= 0) {
            const int left = timeout_ms - static_cast<int>(SDL_GetTicks() - start);
            if (left <= 0)
                return;
            slice = left < slice ? left : slice;
        }
        if (SDL_WaitEventTimeout(nullptr, slice) == 1)
            return;
    }
}

int frontend::wait_timeout() const {
    if (keys_.waiting_for_text())
        return text_grace_ms;
    if (!repaint_due_)
        return -1;  // nothing to do until an event or a wake
    const Uint32 since = SDL_GetTicks() - last_paint_;
    return since >= repaint_interval_ms ? 0 : static_cast<int>(repaint_interval_ms - since);
}

bool frontend::keep_running(host& h) {
    std::lock_guard lock(box_mutex_);
    // A critical report keeps the loop (and its box) up: its thread ends the process.
    if (h.program_has_ended() && !critical_) {
        loop_ = loop_state::after;
        box_answered_.notify_all();
        return false;
    }
    return true;
}

void frontend::run(host& h) {
    try {
        loop(h);
    } catch (const std::bad_alloc&) {
        // What the runtime's own allocations report, here too.
        critical_exit(critical_error::out_of_memory);
    }
}

void frontend::loop(host& h) {
    {
        std::lock_guard lock(box_mutex_);
        loop_ = loop_state::running;
    }
    drain_wakes();
    take_news(h);
    if (const std::string why = open_window(h); !why.empty()) {
        std::fprintf(stderr, "quarnelo: %s\n", why.c_str());
        h.request_close();
        std::lock_guard lock(box_mutex_);
        loop_ = loop_state::after;
        box_answered_.notify_all();
        return;
    }
    paint();  // the current page at once, not a black window
    // Whatever another thread changes, it writes a wake after the change:
    // taking the wakes before looking at the state loses none.
    for (;;) {
        drain_wakes();
        if (!keep_running(h))
            break;
        SDL_Event event;
        bool any = false;
        while (SDL_PollEvent(&event) == 1) {
            handle(event, h);
            any = true;
        }
        take_news(h);
        serve_boxes();
        if (repaint_due_ && SDL_GetTicks() - last_paint_ >= repaint_interval_ms)
            paint();
        if (keys_.waiting_for_text() && !any) {
            keys_.settle();  // a turn with no event after the grace: the key typed nothing
            continue;
        }
        wait_for_events(wait_timeout());
    }
    question_box_.close();
    critical_box_.close();
}

void frontend::take_news(host& h) {
    if (h.take_frame(shown_))
        repaint_due_ = true;
    if (std::string title = h.title_utf8(); title != title_) {
        title_ = std::move(title);
        if (window_)
            SDL_SetWindowTitle(window_, title_.c_str());
    }
}

void frontend::handle(const SDL_Event& event, host& h) {
    if (box_event(event))
        return;
    switch (event.type) {
    case SDL_QUIT:
        h.request_close();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == window_id_)
            handle_window_event(event.window, h);
        break;
    case SDL_KEYDOWN:
        if (box_key(event))
            break;
        // Keys sent to an unfocused window (or to nothing) add nothing.
        if (event.key.windowID != window_id_ || !focused_)
            break;
        // Alt+Enter switches full screen and is no key of the program's;
        // Alt+Enter on the keypad stays one.
        if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) &&
            !(event.key.keysym.mod & (KMOD_CTRL | KMOD_SHIFT))) {
            if (!event.key.repeat)
                toggle_fullscreen();
            break;
        }
        keys_sink_.accepting = true;
        keys_.key_down(event.key.keysym.scancode, event.key.keysym.mod);
        break;
    case SDL_TEXTINPUT:
        if (event.text.windowID == window_id_ && focused_)
            keys_.text(event.text.text);
        break;
    default:
        break;
    }
}

void frontend::handle_window_event(const SDL_WindowEvent& event, host& h) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        h.request_close();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        keys_.settle();
        focused_ = false;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        paint();  // covered or restored areas come back at once
        break;
    default:
        break;
    }
}

void frontend::paint() {
    repaint_due_ = false;
    last_paint_ = SDL_GetTicks();
    if (!window_)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // remade by SDL after a resize
    if (!surface)
        return;
    constexpr std::size_t count = static_cast<std::size_t>(picture_width) * picture_height;
    if (shown_.pixels.size() != count) {
        // Black until the first frame, without a buffer of our own: memory
        // may be what is missing.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    sdl2::paint_page(surface, shown_.pixels.data());
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
}

void frontend::toggle_fullscreen() {
    if (!window_)
        return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    // The window's own size comes back when full screen ends.
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    paint();
}

void frontend::stop() {
    question_box_.close();
    critical_box_.close();
    if (window_) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    window_id_ = 0;
    display_ = nullptr;
    display_fd_ = -1;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

const frontend_bootstrap bootstrap{
    "window",
    "a desktop window (the default where a display can be opened)",
    window_unusable_reason,
    []() -> std::unique_ptr<screen_runtime::frontend> { return std::make_unique<frontend>(); },
    [] {
        if (!init_video().empty())
            return 0;
        const int fits = sdl2::largest_window_scale_here();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fits;
    },
};

}  // namespace screen_runtime::sdl2
