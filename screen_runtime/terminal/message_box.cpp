// SPDX-License-Identifier: GPL-2.0-or-later
// Failure reports and critical errors as boxes over the page.
#include <curses.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/terminal/frontend.hpp"

namespace screen_runtime::terminal {
namespace {

using namespace std::chrono_literals;

void write_text(const char* text) noexcept { write_all(2, text, std::strlen(text)); }

// Tries in steps rather than with a timed lock, which the thread sanitizer
// does not see taken (and then reports its unlock).
bool lock_within(std::unique_lock<std::recursive_mutex>& lock, std::chrono::milliseconds limit) {
    for (auto waited = 0ms; !lock.try_lock(); waited += 1ms) {
        if (waited >= limit)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

// Program thread: hands the question to the event loop and waits.
answer frontend::ask_yes_no(const std::string& title, const std::string& text) {
    std::unique_lock lock(question_mutex_);
    question_ = question{title, text, true, false, answer::no};
    lock.unlock();
    wake();
    lock.lock();
    while (!question_.answered) {
        if (host_->close_requested()) {
            question_.open = false;  // the event loop takes the box away
            lock.unlock();
            wake();
            return answer::closed;
        }
        question_changed_.wait_for(lock, 20ms);
    }
    return question_.result;
}

// Event loop: shows the box of a new question, removes a withdrawn one.
void frontend::follow_question() {
    std::lock_guard lock(question_mutex_);
    if (question_.open && !box_shown_) {
        box_shown_ = true;
        box_title_ = question_.title;
        box_text_ = question_.text;
        painter_.invalidate();
    } else if (!question_.open && box_shown_) {
        box_shown_ = false;
        painter_.invalidate();
    }
}

void frontend::answer_question(answer result) {
    {
        std::lock_guard lock(question_mutex_);
        if (!question_.open)
            return;
        question_.open = false;
        question_.answered = true;
        question_.result = result;
    }
    question_changed_.notify_all();
    box_shown_ = false;
    painter_.invalidate();
}

// Any thread, on the way out. The event loop gives up the screen within a
// moment; if it cannot (it holds curses and is the one that failed), the
// box is skipped and only the terminal is given back. An error in the moment
// before the event loop takes the terminal waits for it a little: taking it
// here would allocate, in what is often a signal handler.
void frontend::show_critical(const char* title, const char* text) noexcept {
    std::unique_lock lock(curses_mutex_, std::defer_lock);
    bool box = false;
    for (auto waited = 0ms; lock_within(lock, 500ms); waited += 10ms) {
        box = state_ == terminal_state::taken;
        if (box || state_ == terminal_state::given_back || waited >= 1s)
            break;
        lock.unlock();
        std::this_thread::sleep_for(10ms);
    }
    if (box) {
        painter_.draw_box(title, text, "Press any key to end");
        refresh();
        nodelay(stdscr, FALSE);
        wtimeout(stdscr, 100);
        for (wint_t key = 0; !the_host().close_requested();) {  // maybe before start()
            const int got = get_wch(&key);
            if (got != ERR || input_ended_)
                break;
            if (got == ERR && !isatty(0))
                break;
        }
    }
    restore_terminal();
    // On the shell's screen as well, where it stays after the exit.
    write_text("quarnelo: ");
    write_text(title);
    write_text(": ");
    write_text(text);
    write_text("\n");
}

}  // namespace screen_runtime::terminal
