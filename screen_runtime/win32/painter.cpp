// SPDX-License-Identifier: GPL-2.0-or-later
// The page in the window at a whole factor: the size the window opens at,
// the largest factor the screen holds, a change of monitor density, full
// screen and the scaled painting.
#include <algorithm>

#include "screen_runtime/core/scaling.hpp"
#include "screen_runtime/win32/frontend.hpp"

namespace screen_runtime::win32 {
namespace {

// Picture rows drawn per call: one text row, so a band at factor 5 is
// 3200x80 pixels (1 MiB) and a frame takes 25 calls.
constexpr int band_rows = 16;

void fill_black(HDC device, int left, int top, int right, int bottom) {
    if (right > left && bottom > top) {
        const RECT area{left, top, right, bottom};
        FillRect(device, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
}

// Pixels a window of this style adds around its client area.
SIZE frame_size(DWORD style) {
    RECT outer{0, 0, 0, 0};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

// The per-monitor calls of Windows 10 1607 and later, looked up so that the
// program still starts on Windows 7.
using dpi_for_window_call = UINT(WINAPI*)(HWND);
using adjust_for_dpi_call = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <typename call>
call user32_call(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<call>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

namespace win32_scaling {

SIZE outer_size(DWORD style, int client_width, int client_height, int dpi) {
    static const auto adjust_for_dpi = user32_call<adjust_for_dpi_call>("AdjustWindowRectExForDpi");
    RECT outer{0, 0, client_width, client_height};
    if (!adjust_for_dpi || !adjust_for_dpi(&outer, style, FALSE, 0, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&outer, style, FALSE, 0);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

int window_dpi(HWND window) {
    static const auto dpi_for_window = user32_call<dpi_for_window_call>("GetDpiForWindow");
    if (dpi_for_window)
        if (const UINT dpi = dpi_for_window(window))
            return static_cast<int>(dpi);
    int dpi = 96;
    if (const HDC screen = GetDC(nullptr)) {
        dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    return dpi;
}

int largest_scale_here() {
    SetProcessDPIAware();  // the work area in device pixels
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return 0;
    const SIZE frame = frame_size(windowed_style);
    return largest_factor(work.right - work.left - frame.cx, work.bottom - work.top - frame.cy);
}

int opening_scale() {
    const int asked = requested_window_options().scale;
    if (asked > 0)
        return asked;  // checked against the screen with the command line
    int dpi = 96;
    if (const HDC screen = GetDC(nullptr)) {
        dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    const int factor = factor_for_dpi(dpi);
    return factor > 1 ? std::max(1, std::min(factor, largest_scale_here())) : 1;
}

}  // namespace win32_scaling

void frontend::toggle_fullscreen(HWND window) {
    if (!fullscreen_) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        saved_placement_.length = sizeof saved_placement_;
        if (!GetWindowPlacement(window, &saved_placement_) ||
            !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        fullscreen_ = true;
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
        const RECT& all = monitor.rcMonitor;
        SetWindowPos(window, HWND_TOP, all.left, all.top, all.right - all.left, all.bottom - all.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        fullscreen_ = false;
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(win32_scaling::windowed_style | WS_VISIBLE));
        SetWindowPlacement(window, &saved_placement_);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    InvalidateRect(window, nullptr, FALSE);
}

void frontend::follow_dpi(HWND window, int dpi, const RECT& suggested) {
    if (fullscreen_)
        return;  // it covers its monitor whatever the density
    if (IsZoomed(window)) {
        SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // --scale is the user's own factor and stays; else the new density's,
    // within the work area of the monitor the window is going to.
    int factor = requested_window_options().scale;
    if (factor <= 0) {
        factor = std::max(1, factor_for_dpi(dpi));
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& work = monitor.rcWork;
            const SIZE frame = win32_scaling::outer_size(win32_scaling::windowed_style, 0, 0, dpi);
            const int fits = largest_factor(work.right - work.left - frame.cx, work.bottom - work.top - frame.cy);
            if (fits > 0)
                factor = std::min(factor, fits);
        }
    }
    // The frame at the window's own density, which Windows has already set
    // to the new one when it says so.
    const SIZE outer = win32_scaling::outer_size(win32_scaling::windowed_style, picture_width * factor,
                                                 picture_height * factor, win32_scaling::window_dpi(window));
    SetWindowPos(window, nullptr, suggested.left, suggested.top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, FALSE);
}

void frontend::paint_page(HWND window, HDC device) {
    RECT client{};
    GetClientRect(window, &client);
    const page_placement at = place_page(client.right, client.bottom);
    fill_black(device, 0, 0, client.right, at.y);
    fill_black(device, 0, at.y + at.height, client.right, client.bottom);
    fill_black(device, 0, at.y, at.x, at.y + at.height);
    fill_black(device, at.x + at.width, at.y, client.right, at.y + at.height);
    // 0x00RRGGBB words are exactly a 32-bit DIB's pixels; negative height: top row first.
    BITMAPINFO picture{};
    picture.bmiHeader.biSize = sizeof picture.bmiHeader;
    picture.bmiHeader.biPlanes = 1;
    picture.bmiHeader.biBitCount = 32;
    picture.bmiHeader.biCompression = BI_RGB;
    if (at.factor == 1) {
        picture.bmiHeader.biWidth = picture_width;
        picture.bmiHeader.biHeight = -picture_height;
        SetDIBitsToDevice(device, at.x, at.y, picture_width, picture_height, 0, 0, 0, picture_height,
                          shown_.pixels.data(), &picture, DIB_RGB_COLORS);
        return;
    }
    // Scaled here, pixel for pixel: GDI's stretching is not exact everywhere.
    const int width = at.width, height = band_rows * at.factor;
    band_.resize(static_cast<std::size_t>(width) * height);
    picture.bmiHeader.biWidth = width;
    picture.bmiHeader.biHeight = -height;
    for (int first = 0; first < picture_height; first += band_rows) {
        scale_picture_rows(shown_.pixels.data(), first, band_rows, at.factor,
                           reinterpret_cast<std::uint8_t*>(band_.data()), static_cast<std::ptrdiff_t>(width) * 4);
        SetDIBitsToDevice(device, at.x, at.y + first * at.factor, static_cast<DWORD>(width),
                          static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height), band_.data(), &picture,
                          DIB_RGB_COLORS);
    }
}

}  // namespace screen_runtime::win32
