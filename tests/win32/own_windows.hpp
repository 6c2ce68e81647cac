// SPDX-License-Identifier: GPL-2.0-or-later
// Finding a window of this test process only. Every wine process of one
// prefix shares a desktop, so a search by class and title alone may find the
// window of a test running beside this one and drive that instead.
#pragma once

#include <windows.h>

#include <string>

namespace quarnelo::testing {

struct window_search {
    const wchar_t* class_name;
    const wchar_t* title;  // nullptr: any title
    HWND found = nullptr;
};

// A CALLBACK: 32-bit Windows calls it stdcall.
inline BOOL CALLBACK keep_own_window(HWND window, LPARAM search_address) {
    auto& search = *reinterpret_cast<window_search*>(search_address);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return TRUE;
    wchar_t text[256] = L"";
    if (!GetClassNameW(window, text, 256) || search.class_name != std::wstring(text))
        return TRUE;
    if (search.title) {
        text[0] = L'\0';
        GetWindowTextW(window, text, 256);
        if (search.title != std::wstring(text))
            return TRUE;
    }
    search.found = window;
    return FALSE;
}

// The top-level window of this process with the class and title, or nullptr.
inline HWND own_top_level_window(const wchar_t* class_name, const wchar_t* title) {
    window_search search{class_name, title};
    EnumWindows(keep_own_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace quarnelo::testing
