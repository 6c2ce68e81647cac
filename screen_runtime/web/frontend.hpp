// SPDX-License-Identifier: GPL-2.0-or-later
// The web page: the runtime in a browser, built to WebAssembly. The
// program's main() runs on a thread of its own (the browser's main thread
// must return to its event loop), and this front end's loop there only
// waits for the end. The page (page/page.js) runs on the browser's main
// thread: on each animation frame it takes the newest frame, paints it on a
// canvas, sets the title, mirrors the text and shows a waiting box; its key
// events come here through the functions marked for export, each of which
// returns at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "screen_runtime/core/frontend.hpp"

namespace screen_runtime::web {

class frontend final : public screen_runtime::frontend {
public:
    std::string start(host& h) override;
    void run(host& h) override;
    void wake() override;
    answer ask_yes_no(const std::string& title, const std::string& text) override;
    void show_critical(const char* title, const char* text) noexcept override;
    void stop() override;
    bool wants_pixels() const override { return true; }

private:
    host* host_ = nullptr;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_pending_ = false;
};

extern const frontend_bootstrap bootstrap;

// The host of the run the page shows, null before start() and after stop().
host* page_host();

}  // namespace screen_runtime::web
