// SPDX-License-Identifier: GPL-2.0-or-later
// The text page in a text terminal, through curses: the 16 colours where the
// terminal has them, code page 437 as Unicode, keys from the terminal's own
// sequences, failure reports as a box answered with Y or N.
//
// Curses is not thread-safe: only the main thread's event loop draws, under
// curses_mutex_; the program thread hands its failure report over and waits.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/terminal/keys.hpp"
#include "screen_runtime/terminal/painter.hpp"

namespace screen_runtime::terminal {

class frontend final : public screen_runtime::frontend {
public:
    std::string start(host& h) override;
    void run(host& h) override;
    void wake() override;
    answer ask_yes_no(const std::string& title, const std::string& text) override;
    void show_critical(const char* title, const char* text) noexcept override;
    void stop() override;
    bool wants_pixels() const override { return false; }

private:
    // A failure report between the program thread and the event loop.
    struct question {
        std::string title, text;
        bool open = false;      // asked and not withdrawn
        bool answered = false;
        answer result = answer::no;
    };

    // Start of run(), or a critical error before it: curses, raw mode and
    // the alternate screen, guarded. Once only; true while curses has them.
    bool take_over();
    void wait_for_input(int timeout_ms);
    void read_keys(host& h);
    void act(const key_action& action, host& h);
    void follow_question();
    void answer_question(answer result);
    void show(host& h);
    void restore_terminal() noexcept;

    host* host_ = nullptr;  // the one start() was handed
    std::recursive_mutex curses_mutex_;
    terminal::painter painter_;
    terminal::key_translator keys_;
    frame frame_;
    bool have_frame_ = false;
    bool input_ended_ = false;
    bool was_fitting_ = true;
    bool box_shown_ = false;  // the open question's box, drawn over the page
    std::string box_title_, box_text_;
    static constexpr const char* box_hints = "Y = Yes    N = No";
    enum class terminal_state { not_taken, taken, given_back };
    terminal_state state_ = terminal_state::not_taken;  // under curses_mutex_
    bool unicode_ = true;
    std::string restore_bytes_;  // what a signal handler writes to undo the screen modes
    int wake_pipe_[2] = {-1, -1};

    std::mutex question_mutex_;
    std::condition_variable question_changed_;
    question question_;
};

extern const frontend_bootstrap bootstrap;

// "" when standard input and output are terminals curses can drive.
std::string unusable_reason();
// For $TERM, the bytes that turn keypad mode, colours, a hidden cursor and
// the alternate screen back to normal, for a moment when curses cannot.
std::string restore_sequence();
// A terminfo string without its "$<5>" delays.
std::string without_padding(const char* capability);

}  // namespace screen_runtime::terminal
