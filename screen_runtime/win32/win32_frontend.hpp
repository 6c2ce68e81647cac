// SPDX-License-Identifier: GPL-2.0-or-later
// The native Windows window: text page 0 painted with GDI, keys from the
// window's messages, failure reports as system-modal message boxes.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "screen_runtime/core/frontend.hpp"

namespace screen_runtime {

class win32_frontend final : public frontend {
public:
    std::string start(host& h) override;
    void run(host& h) override;
    void wake() override;
    answer ask_yes_no(const std::string& title, const std::string& text) override;
    void show_critical(const char* title, const char* text) noexcept override;
    void stop() override;
    bool wants_pixels() const override { return true; }

    // The window procedure's work, on the main thread.
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    void take_news();
    void paint(HWND window);
    bool handle_key_message(UINT message, WPARAM wparam, LPARAM lparam);

    host* host_ = nullptr;
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> wake_posted_{false};
    frame shown_;
    std::string shown_title_;
    wchar_t high_surrogate_ = 0;
};

extern const frontend_bootstrap win32_frontend_bootstrap;

namespace win32_text {
// UTF-8 to UTF-16 for the wide API; invalid bytes become U+FFFD.
std::wstring widen(const std::string& utf8);
// The same into a fixed buffer, for paths that must not allocate; truncates.
void widen_into(const char* utf8, wchar_t* out, int out_size) noexcept;
}  // namespace win32_text

}  // namespace screen_runtime
