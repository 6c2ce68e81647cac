// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/web/frontend.hpp"

#include <emscripten/emscripten.h>

#include <atomic>

#include "screen_runtime/core/host.hpp"

namespace screen_runtime::web {
namespace {

// Set once the run has started and cleared when it has stopped, so an event
// of the page never reaches a host that is not running.
std::atomic<host*> running_host{nullptr};
std::atomic<bool> run_stopped{false};

}  // namespace

host* page_host() { return running_host.load(std::memory_order_acquire); }

std::string frontend::start(host& h) {
    host_ = &h;
    running_host.store(&h, std::memory_order_release);
    return {};
}

void frontend::run(host& h) {
    // The page pulls frames on its own animation frames: this loop has only
    // the end to wait for.
    std::unique_lock lock(mutex_);
    while (!h.program_has_ended()) {
        woken_.wait(lock, [this] { return wake_pending_; });
        wake_pending_ = false;
    }
}

void frontend::wake() {
    {
        std::lock_guard lock(mutex_);
        wake_pending_ = true;
    }
    woken_.notify_one();
}

void frontend::stop() {
    // The last frame stays on the canvas; the report follows on standard
    // output once run_program has written it.
    running_host.store(nullptr, std::memory_order_release);
    run_stopped.store(true, std::memory_order_release);
}

const frontend_bootstrap bootstrap{
    "web",
    "the web page: the screen on a canvas, keys from the browser",
    [] { return std::string(); },
    []() -> std::unique_ptr<screen_runtime::frontend> { return std::make_unique<frontend>(); },
};

}  // namespace screen_runtime::web

using screen_runtime::web::page_host;

extern "C" {

// The page's questions on each animation frame (browser's main thread).
EMSCRIPTEN_KEEPALIVE int quarnelo_web_running() { return page_host() != nullptr; }

EMSCRIPTEN_KEEPALIVE int quarnelo_web_stopped() {
    return screen_runtime::web::run_stopped.load(std::memory_order_acquire);
}

EMSCRIPTEN_KEEPALIVE int quarnelo_web_paused() {
    screen_runtime::host* h = page_host();
    return h && h->paused();
}

// The title in UTF-8, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* quarnelo_web_title() {
    static std::string title;
    if (screen_runtime::host* h = page_host())
        title = h->title_utf8();
    return title.c_str();
}

}
