// SPDX-License-Identifier: GPL-2.0-or-later
// The window's start, run and stop, and its bootstrap record.
#include "screen_runtime/sdl2/frontend.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/sdl2/video_driver.hpp"

namespace screen_runtime::sdl2 {
namespace {

// A usable display stays connected for the window that comes next: were
// the check to disconnect, a server with no other client would reset, and
// refuse the window's own connection while it does. stop() ends it.
std::string window_unusable_reason() { return init_video(); }

}  // namespace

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

void frontend::run(host& h) {
    try {
        loop(h);
    } catch (const std::bad_alloc&) {
        // What the runtime's own allocations report, here too.
        critical_exit(critical_error::out_of_memory);
    }
}

void frontend::stop() {
    question_box_.close();
    critical_box_.close();
    close_window();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

const frontend_bootstrap bootstrap{
    "window",
    "a desktop window (the default where a display can be opened)",
    window_unusable_reason,
    []() -> std::unique_ptr<screen_runtime::frontend> { return std::make_unique<frontend>(); },
    [] { return init_video().empty() ? largest_window_scale_here() : 0; },  // connected on, as above
};

}  // namespace screen_runtime::sdl2
