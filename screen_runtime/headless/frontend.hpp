// SPDX-License-Identifier: GPL-2.0-or-later
// The reference front end: no window. Keys come from standard input, one
// byte one press; failure reports go to standard error and are answered by
// the next input byte; the final page goes to standard output.
#pragma once

#include <condition_variable>
#include <mutex>

#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/core/run_end.hpp"

namespace screen_runtime::headless {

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
    host* host_ = nullptr;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_pending_ = false;
};

extern const frontend_bootstrap bootstrap;

// What the launch asks of the headless front end, beside the window's
// options for a window: set before the front end is made.
struct options {
    bool page_on_stdout = true;          // false when something else has standard output
    progress_reader progress = nullptr;  // the program's progress, for the line on a terminal
};
void set_options(const options& chosen);
const options& current_options();

// Writes the host's text page 0 as text_rows lines of UTF-8, trailing blanks
// removed; false when a write failed (errno says why). Needs no heap, so the
// fault paths can use it too.
bool write_text_page(int fd, const host& h) noexcept;

// The page on standard output at the end of a run, unless the launch said
// otherwise (options::page_on_stdout); when it cannot be written,
// a line on standard error says why and the run's status becomes
// lost_output_status.
void write_final_page(host& h) noexcept;

}  // namespace screen_runtime::headless
