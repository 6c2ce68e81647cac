// SPDX-License-Identifier: GPL-2.0-or-later
// Failure reports and critical errors as system-modal message boxes.
#include <cstring>
#include <cwchar>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/win32/frontend.hpp"

namespace screen_runtime::win32 {
namespace {

// How often an open report looks for a close request: well within 100 ms.
constexpr UINT close_check_ms = 40;

// The host of the report open on this thread, for the timer below, which
// Windows calls with no context of ours.
thread_local const host* asking_host = nullptr;

BOOL CALLBACK end_message_box(HWND window, LPARAM) {
    wchar_t name[16];
    if (GetClassNameW(window, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0)
        EndDialog(window, IDCANCEL);
    return TRUE;
}

// Runs on the reporting thread inside the box's own message loop, so the box
// may be ended from here: a Yes/No box ignores WM_CLOSE.
void CALLBACK check_for_close(HWND, UINT, UINT_PTR, DWORD) {
    if (asking_host && asking_host->close_requested())
        EnumThreadWindows(GetCurrentThreadId(), end_message_box, 0);
}

}  // namespace

std::wstring widen(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size > 0 ? wide_size : 0), L'\0');
    if (wide_size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), wide_size);
    return wide;
}

void widen_into(const char* utf8, wchar_t* out, int out_size) noexcept {
    // A UTF-8 byte gives at most one UTF-16 unit, so out_size - 1 bytes fit.
    const std::size_t length = std::strlen(utf8);
    const auto room = static_cast<std::size_t>(out_size - 1);
    const int bytes = static_cast<int>(length < room ? length : room);
    const int written = bytes > 0 ? MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, out, out_size - 1) : 0;
    out[written > 0 ? written : 0] = L'\0';
}


answer frontend::ask_yes_no(const std::string& title, const std::string& text) {
    if (host_->close_requested())
        return answer::closed;
    asking_host = host_;
    const UINT_PTR timer = SetTimer(nullptr, 0, close_check_ms, check_for_close);
    const int chosen = MessageBoxW(nullptr, win32::widen(text).c_str(),
                                   win32::widen(title).c_str(),
                                   MB_YESNO | MB_SYSTEMMODAL | MB_SETFOREGROUND);
    if (timer)
        KillTimer(nullptr, timer);
    asking_host = nullptr;
    if (host_->close_requested() || chosen == IDCANCEL)
        return answer::closed;
    // A box that could not be shown at all (0) is not a Yes: the program ends.
    return chosen == IDYES ? answer::yes : answer::no;
}

void frontend::show_critical(const char* title, const char* text) noexcept {
    // Fixed buffers: memory may have run out.
    wchar_t wide_title[128];
    wchar_t wide_text[512];
    win32::widen_into(title, wide_title, 128);
    win32::widen_into(text, wide_text, 512);
    MessageBoxW(nullptr, wide_text, wide_title, MB_OK | MB_SYSTEMMODAL | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace screen_runtime::win32
