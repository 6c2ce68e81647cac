#include "screen_runtime/sdl2/sdl2_frontend.hpp"

#include <cstdlib>
#include <cstring>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/picture.hpp"

namespace screen_runtime {
namespace {

// Repaints are at most this far apart while the picture changes: about 60 a second.
constexpr Uint32 repaint_interval_ms = 16;
// How long a key-down waits for its text before it counts as typing nothing.
constexpr int text_grace_ms = 10;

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
    // Only drivers that show a window to a user: SDL would otherwise settle
    // for an invisible one where no display can be opened. Wayland only
    // where there is one, so that its library prints nothing of its own.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", wayland && *wayland ? "x11,wayland" : "x11", 0);
}

// SDL up with a driver that shows windows, or the reason why not.
std::string init_video() {
    set_hints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return display_problem("open");
    return {};
}

std::string window_unusable_reason() {
    if (std::string why = init_video(); !why.empty())
        return why;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return {};
}

}  // namespace

namespace sdl2 {

void host_keys::press(std::uint8_t character, std::uint8_t scan_code) {
    if (accepting)
        host_.press_key(character, scan_code);
}
void host_keys::pause() {
    if (accepting)
        host_.press_pause();
}
void host_keys::close() { host_.request_close(); }  // closing works even behind a box

}  // namespace sdl2

sdl2_frontend::sdl2_frontend() : keys_sink_(the_host()) {}

std::string sdl2_frontend::start(host& h) {
    if (std::string why = init_video(); !why.empty())
        return why;
    wake_event_ = SDL_RegisterEvents(1);
    title_ = h.title_utf8();
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               picture_width, picture_height, SDL_WINDOW_SHOWN);
    if (!window_ || wake_event_ == static_cast<Uint32>(-1)) {
        std::string why = display_problem("create");
        if (window_)
            SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return why;
    }
    window_id_ = SDL_GetWindowID(window_);
    SDL_StartTextInput();
    SDL_RaiseWindow(window_);
    wakes_allowed_.store(true);
    return {};
}

void sdl2_frontend::wake() {
    // One wake event in the queue at a time: the loop takes everything new at once.
    if (!wakes_allowed_.load() || wake_queued_.exchange(true))
        return;
    SDL_Event event{};
    event.type = wake_event_;
    if (SDL_PushEvent(&event) != 1)
        wake_queued_.store(false);
}

int sdl2_frontend::wait_timeout() const {
    if (keys_.waiting_for_text())
        return text_grace_ms;
    if (!repaint_due_)
        return -1;  // nothing to do until an event or a wake
    const Uint32 since = SDL_GetTicks() - last_paint_;
    return since >= repaint_interval_ms ? 0 : static_cast<int>(repaint_interval_ms - since);
}

void sdl2_frontend::run(host& h) {
    take_news(h);
    while (!h.program_has_ended()) {
        SDL_Event event;
        const int timeout = wait_timeout();
        const bool got = timeout < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, timeout) == 1;
        if (got) {
            handle(event, h);
            while (SDL_PollEvent(&event) == 1)
                handle(event, h);
        } else if (keys_.waiting_for_text()) {
            keys_.settle();
        }
        if (repaint_due_ && SDL_GetTicks() - last_paint_ >= repaint_interval_ms)
            paint();
    }
}

void sdl2_frontend::take_news(host& h) {
    wake_queued_.store(false);  // a wake from now on queues a new event
    if (h.take_frame(shown_))
        repaint_due_ = true;
    if (std::string title = h.title_utf8(); title != title_) {
        title_ = std::move(title);
        SDL_SetWindowTitle(window_, title_.c_str());
    }
}

void sdl2_frontend::handle(const SDL_Event& event, host& h) {
    if (event.type == wake_event_) {
        take_news(h);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        h.request_close();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == window_id_)
            handle_window_event(event.window, h);
        break;
    case SDL_KEYDOWN:
        // Keys sent to an unfocused window (or to nothing) add nothing.
        if (event.key.windowID != window_id_ || !focused_)
            break;
        keys_sink_.accepting = boxes_open_.load() == 0;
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

void sdl2_frontend::handle_window_event(const SDL_WindowEvent& event, host& h) {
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
        repaint_due_ = true;
        last_paint_ = SDL_GetTicks() - repaint_interval_ms;  // covered areas come back at once
        break;
    default:
        break;
    }
}

void sdl2_frontend::paint() {
    repaint_due_ = false;
    last_paint_ = SDL_GetTicks();
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // remade by SDL after a resize
    if (!surface)
        return;
    constexpr std::size_t count = static_cast<std::size_t>(picture_width) * picture_height;
    if (shown_.pixels.size() != count)
        shown_.pixels.assign(count, 0);  // black until the first frame
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    if (surface->w >= picture_width && surface->h >= picture_height)
        SDL_ConvertPixels(picture_width, picture_height, SDL_PIXELFORMAT_RGB888, shown_.pixels.data(),
                          picture_width * 4, surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
}

void sdl2_frontend::stop() {
    wakes_allowed_.store(false);
    if (window_) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

const frontend_bootstrap sdl2_frontend_bootstrap{
    "window",
    "a desktop window (the default where a display can be opened)",
    window_unusable_reason,
    []() -> std::unique_ptr<frontend> { return std::make_unique<sdl2_frontend>(); },
};

}  // namespace screen_runtime
