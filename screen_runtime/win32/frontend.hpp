// SPDX-License-Identifier: GPL-2.0-or-later
// The native Windows window: text page 0 painted with GDI, keys from the
// window's messages, failure reports as system-modal message boxes.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "screen_runtime/core/frontend.hpp"

namespace screen_runtime::win32 {

class frontend final : public screen_runtime::frontend {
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
    // The frame into the client area at the largest whole factor, centred.
    void paint_page(HWND window, HDC device);
    // Alt+Enter: a borderless window over the whole monitor, and back.
    void toggle_fullscreen(HWND window);
    // The Alt+Enter presses not yet acted on, once nothing else waits.
    void switch_when_idle(HWND window);
    // WM_DPICHANGED: the window moved to a monitor of another density, and
    // takes the factor that density calls for there.
    void follow_dpi(HWND window, int dpi, const RECT& suggested);
    bool handle_key_message(UINT message, WPARAM wparam, LPARAM lparam);

    host* host_ = nullptr;
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> wake_posted_{false};
    frame shown_;
    std::string shown_title_;
    wchar_t high_surrogate_ = 0;
    bool fullscreen_ = false;
    bool toggle_pending_ = false;  // an odd number of Alt+Enter presses not yet acted on
    WINDOWPLACEMENT saved_placement_{};  // the window's place before full screen
    std::vector<std::uint32_t> band_;    // rows of the scaled page, drawn in turn
};

namespace win32_scaling {
// A framed window the user may resize and maximise.
inline constexpr DWORD windowed_style = WS_OVERLAPPEDWINDOW;
// The largest whole factor at which the page fits the desktop's work area in
// a framed window; 0 when that cannot be told.
int largest_scale_here();
// The factor the window opens at: --scale's, else the desktop's pixel
// density's, within what the screen holds.
int opening_scale();
// The window's outer size for a client area of this size at this density:
// the frame grows with the dpi of the window's monitor.
SIZE outer_size(DWORD style, int client_width, int client_height, int dpi);
// The dpi of the window's monitor (the system's before Windows 10 1607).
int window_dpi(HWND window);
}  // namespace win32_scaling

extern const frontend_bootstrap bootstrap;

// UTF-8 to UTF-16 for the wide API; invalid bytes become U+FFFD.
std::wstring widen(const std::string& utf8);
// The same into a fixed buffer, for paths that must not allocate; truncates.
void widen_into(const char* utf8, wchar_t* out, int out_size) noexcept;

}  // namespace screen_runtime::win32
