#include "screen_runtime/headless/headless_frontend.hpp"

#include <array>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/headless/input.hpp"

namespace screen_runtime {

std::string headless_frontend::start(host& h) {
    headless_input::start(h);
    return {};
}

void headless_frontend::run(host& h) {
    // Nothing to show while the program runs: wait for its end.
    std::unique_lock lock(mutex_);
    while (!h.program_has_ended()) {
        woken_.wait(lock, [this] { return wake_pending_; });
        wake_pending_ = false;
    }
}

void headless_frontend::wake() {
    {
        std::lock_guard lock(mutex_);
        wake_pending_ = true;
    }
    woken_.notify_one();
}

void headless_frontend::stop() { write_text_page(1); }

void write_text_page(int fd) noexcept {
    std::array<std::uint8_t, page_bytes> page;
    detail::copy_text_page(page.data());
    // A row is at most 80 characters of up to 3 UTF-8 bytes, plus the newline.
    char line[text_columns * 4 + 1];
    for (int row = 0; row < text_rows; ++row) {
        std::size_t size = page_row_to_utf8(&page[static_cast<std::size_t>(row) * detail::row_bytes],
                                            line, sizeof line - 1);
        line[size++] = '\n';
        detail::write_all(fd, line, size);
    }
}

const frontend_bootstrap headless_frontend_bootstrap{
    "headless",
    "no window: keys from standard input, the final page on standard output",
    [] { return std::string(); },
    []() -> std::unique_ptr<frontend> { return std::make_unique<headless_frontend>(); },
};

}  // namespace screen_runtime
