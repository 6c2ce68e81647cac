// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/headless/frontend.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/headless/keys.hpp"
#include "screen_runtime/headless/progress.hpp"
#include "screen_runtime/core/run_end.hpp"

namespace screen_runtime::headless {

std::string frontend::start(host& h) {
    host_ = &h;
    return {};
}

void frontend::run(host& h) {
    // Input is read from here on, once the start-up has emptied the key queue:
    // bytes already waiting on standard input are keys of the run, not lost.
    headless::start_key_reader(h);
    // Nothing to show while the program runs but, on a terminal, the
    // progress line: wait for its end.
    progress_line progress;
    std::unique_lock lock(mutex_);
    while (!h.program_has_ended()) {
        woken_.wait(lock, [this] { return wake_pending_; });
        wake_pending_ = false;
        if (progress.active()) {
            lock.unlock();
            progress.update(h);
            lock.lock();
        }
    }
}

void frontend::wake() {
    {
        std::lock_guard lock(mutex_);
        wake_pending_ = true;
    }
    woken_.notify_one();
}

void frontend::stop() { write_final_page(*host_); }

namespace {
options chosen_options;
}  // namespace

void set_options(const options& chosen) { chosen_options = chosen; }
const options& current_options() { return chosen_options; }

void write_final_page(host& h) noexcept {
    // Another has standard output to itself (a report, for one).
    if (!current_options().page_on_stdout || write_text_page(1, h))
        return;
    const char* why = std::strerror(errno);
    for (const char* piece : {"quarnelo: the final page could not be written to standard output: ", why, "\n"})
        write_all(2, piece, std::strlen(piece));
    h.output_lost();
}

bool write_text_page(int fd, const host& h) noexcept {
    std::array<std::uint8_t, page_bytes> page;
    h.copy_page(page);
    // A row is at most text_columns characters of up to 3 UTF-8 bytes, plus the newline.
    char line[text_columns * 4 + 1];
    for (int row = 0; row < text_rows; ++row) {
        std::size_t size = page_row_to_utf8(&page[static_cast<std::size_t>(row) * row_bytes],
                                            line, sizeof line - 1);
        line[size++] = '\n';
        if (!write_all(fd, line, size))
            return false;
    }
    return true;
}

const frontend_bootstrap bootstrap{
    "headless",
    "no window: keys from standard input, the final page on standard output",
    [] { return std::string(); },
    []() -> std::unique_ptr<screen_runtime::frontend> { return std::make_unique<frontend>(); },
};

}  // namespace screen_runtime::headless
