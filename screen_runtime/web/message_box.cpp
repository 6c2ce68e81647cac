// SPDX-License-Identifier: GPL-2.0-or-later
// Failure reports and critical errors as modal dialogs of the page. The
// asking thread posts the box and waits; the page finds it on its next
// animation frame (quarnelo_web_box), shows it and answers with
// quarnelo_web_answer. Nothing here runs on the browser's main thread, which
// may never wait.
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/web/frontend.hpp"

namespace screen_runtime::web {
namespace {

// The box the page is to show. Fixed buffers: a critical box must appear
// when memory has run out, and the page reads them without a lock once
// `serial` says a box is up (a box's text stays until it is answered).
struct posted_box {
    std::atomic<unsigned> serial{0};  // odd while a box is up
    std::atomic<int> kind{0};         // 1 Yes/No, 2 critical (OK only)
    std::atomic<int> reply{-1};       // -1 none yet, 0 No, 1 Yes
    char title[256]{};
    char text[2048]{};
};
posted_box box;

void copy_text(char* out, std::size_t size, const char* text) {
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

void post(int kind, const char* title, const char* text) {
    copy_text(box.title, sizeof box.title, title);
    copy_text(box.text, sizeof box.text, text);
    box.reply.store(-1);
    box.kind.store(kind);
    box.serial.fetch_add(1);  // odd: up
}

void take_down() { box.serial.fetch_add(1); }  // even: down

}  // namespace

answer frontend::ask_yes_no(const std::string& title, const std::string& text) {
    post(1, title.c_str(), text.c_str());
    for (;;) {
        const int reply = box.reply.load();
        if (reply >= 0) {
            take_down();
            return reply ? answer::yes : answer::no;
        }
        // A close (Ctrl+Break on the page) takes the box down unanswered.
        if (host_->close_requested()) {
            take_down();
            return answer::closed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void frontend::show_critical(const char* title, const char* text) noexcept {
    post(2, title, text);
    // The browser's main thread must not wait: the page shows the box after
    // this returns and the module has ended.
    if (emscripten_is_main_browser_thread())
        return;
    while (box.reply.load() < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace screen_runtime::web

extern "C" {

// The box's serial: odd while one is up. The page shows a new one when the
// serial changes to odd and takes its dialog down when it turns even.
EMSCRIPTEN_KEEPALIVE unsigned quarnelo_web_box() { return screen_runtime::web::box.serial.load(); }
EMSCRIPTEN_KEEPALIVE int quarnelo_web_box_kind() { return screen_runtime::web::box.kind.load(); }
EMSCRIPTEN_KEEPALIVE const char* quarnelo_web_box_title() { return screen_runtime::web::box.title; }
EMSCRIPTEN_KEEPALIVE const char* quarnelo_web_box_text() { return screen_runtime::web::box.text; }

// The user's answer to the box with this serial (1 Yes or OK, 0 No); an
// answer to a box already taken down changes nothing.
EMSCRIPTEN_KEEPALIVE void quarnelo_web_answer(unsigned serial, int yes) {
    auto& box = screen_runtime::web::box;
    if (box.serial.load() == serial && (serial & 1))
        box.reply.store(yes ? 1 : 0);
}

}
