// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/win32/frontend.hpp"

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/core/scaling.hpp"

namespace screen_runtime::win32 {
namespace {

// Posted by wake(); at most one waits in the queue at a time.
constexpr UINT wake_message = WM_APP + 1;
// About 60 looks a second for a new frame, also when no wake() came.
constexpr UINT_PTR repaint_timer = 1;
constexpr UINT repaint_period_ms = 16;
constexpr wchar_t class_name[] = L"QuarneloTextScreen";
constexpr DWORD window_style = win32_scaling::windowed_style;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<frontend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<frontend*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    return self ? self->handle(window, message, wparam, lparam)
                : DefWindowProcW(window, message, wparam, lparam);
}

bool register_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The program's own icon (resource 1) where its executable has one.
    const HINSTANCE self = GetModuleHandleW(nullptr);
    window_class.hIcon = LoadIconW(self, MAKEINTRESOURCEW(1));
    if (window_class.hIcon)
        window_class.hIconSm = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                             GetSystemMetrics(SM_CXSMICON),
                                                             GetSystemMetrics(SM_CYSMICON), 0));
    else
        window_class.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    window_class.lpszClassName = class_name;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string with_error_code(const char* what) {
    const DWORD code = GetLastError();
    return code ? std::string(what) + " (Windows error " + std::to_string(code) + ")" : what;
}

std::string unusable_here() {
    // A service's window station has no desktop a person could see.
    USEROBJECTFLAGS flags{};
    const HWINSTA station = GetProcessWindowStation();
    if (station && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
        !(flags.dwFlags & WSF_VISIBLE))
        return "no interactive desktop for a window";
    // Wine with no X display (and any desktop that refuses windows) fails only
    // at CreateWindow: try a hidden one, so that the default can fall back.
    const HWND trial = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (!trial)
        return with_error_code("no desktop can show a window here");
    DestroyWindow(trial);
    return {};
}

}  // namespace

std::string frontend::start(host& h) {
    host_ = &h;
    // The picture is 640x400 device pixels: no scaling by the desktop. The
    // page is shown at whole factors of its own instead.
    SetProcessDPIAware();
    if (!register_window_class())
        return with_error_code("cannot register the window class");
    const int scale = win32_scaling::opening_scale();
    RECT outer{0, 0, picture_width * scale, picture_height * scale};
    AdjustWindowRectEx(&outer, window_style, FALSE, 0);
    shown_title_ = h.title_utf8();
    const HWND window = CreateWindowExW(0, class_name, win32::widen(shown_title_).c_str(),
                                        window_style, CW_USEDEFAULT, CW_USEDEFAULT,
                                        outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return with_error_code("cannot open a window");
    window_.store(window);
    SetTimer(window, repaint_timer, repaint_period_ms, nullptr);
    if (requested_window_options().fullscreen)
        toggle_fullscreen(window);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    return {};
}

void frontend::run(host& h) {
    MSG message;
    while (!h.program_has_ended()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0)
            return;  // WM_QUIT or a broken queue: the runtime then ends the program
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (toggle_pending_)
            switch_when_idle(message.hwnd ? message.hwnd : window_.load());
    }
}

// Alt+Enter presses queued behind each other switch once for an odd number,
// not at all for an even one, and only when nothing more waits in the queue:
// each switch takes the X server a while under wine, and a close that came
// after a burst of them would wait behind every one (seen: 0.6-2.3 s after
// 200). A close requested meanwhile leaves the window as it is.
void frontend::switch_when_idle(HWND window) {
    if (!toggle_pending_ || window != window_.load())
        return;
    if (host_->close_requested()) {
        toggle_pending_ = false;
        return;
    }
    if (HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE)))
        return;  // taken up again after the next message
    toggle_pending_ = false;
    toggle_fullscreen(window);
}

void frontend::wake() {
    const HWND window = window_.load();
    if (window && !wake_posted_.exchange(true))
        PostMessageW(window, wake_message, 0, 0);
}

void frontend::stop() {
    if (const HWND window = window_.exchange(nullptr)) {
        KillTimer(window, repaint_timer);
        DestroyWindow(window);
    }
}

void frontend::take_news() {
    const HWND window = window_.load();
    if (!window)
        return;
    if (host_->take_frame(shown_))
        InvalidateRect(window, nullptr, FALSE);
    std::string title = host_->title_utf8();
    if (title != shown_title_) {
        shown_title_ = std::move(title);
        SetWindowTextW(window, win32::widen(shown_title_).c_str());
    }
}

void frontend::paint(HWND window) {
    PAINTSTRUCT paint_info;
    const HDC device = BeginPaint(window, &paint_info);
    if (shown_.pixels.size() == static_cast<std::size_t>(picture_width) * picture_height) {
        paint_page(window, device);
    } else {
        FillRect(device, &paint_info.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(window, &paint_info);
}

LRESULT frontend::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case wake_message:
        wake_posted_.store(false);  // before looking, so no later news is missed
        take_news();
        return 0;
    case WM_TIMER:
        take_news();
        switch_when_idle(window);
        return 0;
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // painting covers every pixel
    case WM_SIZE:
        InvalidateRect(window, nullptr, FALSE);  // the page moves, or takes another factor
        return 0;
    case WM_GETMINMAXINFO:
        if (!fullscreen_) {
            // Never smaller than the page at 1:1.
            const SIZE outer =
                win32_scaling::outer_size(window_style, picture_width, picture_height, win32_scaling::window_dpi(window));
            reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {outer.cx, outer.cy};
        }
        return 0;
    case WM_DPICHANGED:
        follow_dpi(window, HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+Enter switches full screen and is no key of the program's;
        // Alt+Enter on the keypad (an extended key) stays one.
        if (wparam == VK_RETURN && (lparam & (1 << 29)) && !(lparam & (1 << 24)) && GetKeyState(VK_CONTROL) >= 0 &&
            GetKeyState(VK_SHIFT) >= 0) {
            if (!(lparam & (1 << 30))) {  // not a repeat
                toggle_pending_ = !toggle_pending_;
                switch_when_idle(window);
            }
            return 0;
        }
        if (handle_key_message(message, wparam, lparam))
            return 0;
        break;
    case WM_CLOSE:
        // The program ends by itself; the window goes when the runtime stops.
        host_->request_close();
        return 0;
    case WM_SYSCOMMAND:
        // No menu: F10 or a lone Alt would otherwise take the keyboard.
        if ((wparam & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    default:
        if (handle_key_message(message, wparam, lparam))
            return 0;
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

const frontend_bootstrap bootstrap{
    "window",
    "a window on the Windows desktop (640x400, or a whole multiple)",
    unusable_here,
    []() -> std::unique_ptr<screen_runtime::frontend> { return std::make_unique<frontend>(); },
    win32_scaling::largest_scale_here,
};

}  // namespace screen_runtime::win32
