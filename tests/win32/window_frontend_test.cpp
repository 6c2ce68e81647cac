// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows window itself, on the desktop the test runs on (wine on an
// Xvfb display in CI): its size and title, its key messages, its picture and
// its message boxes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/state.hpp"
#include "screen_runtime/runtime.hpp"
#include "screen_runtime/win32/frontend.hpp"
#include "tests/support/test_frontend.hpp"
#include "tests/win32/own_windows.hpp"

namespace {

using namespace screen_runtime;
// Hang guards only: wine under load may take long over any one step.
constexpr std::chrono::seconds patience{300};

bool eventually(const std::function<bool()>& condition) {
    return quarnelo::testing::eventually(condition, patience);
}

// Callbacks are CALLBACK functions: 32-bit Windows calls them stdcall.
BOOL CALLBACK keep_front_end_window(HWND window, LPARAM out) {
    wchar_t name[64];
    if (GetClassNameW(window, name, 64) && std::wstring(name) == L"QuarneloTextScreen") {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

// The window of this thread with the front end's class.
HWND window_of_this_thread() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), keep_front_end_window, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring text_of(HWND window) {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class window_frontend : public ::testing::Test {
protected:
    void SetUp() override {
        detail::reset_runtime(&front);
        if (const std::string why = front.start(the_host()); !why.empty())
            GTEST_SKIP() << "no desktop for a window here: " << why;
        window = window_of_this_thread();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        front.stop();
        detail::reset_runtime(nullptr);
    }

    win32::frontend front;
    HWND window = nullptr;
};

TEST_F(window_frontend, client_area_is_640x400_and_the_title_follows_the_program) {
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 400);
    EXPECT_EQ(text_of(window), L"Untitled");

    set_window_title(Text("Quarnelo \x82t\x82"));  // code page 437 é
    front.wake();
    EXPECT_TRUE(eventually([&] {
        pump_messages();
        return text_of(window) == L"Quarnelo \u00e9t\u00e9";
    })) << "title stays \"" << std::string(text_of(window).begin(), text_of(window).end()) << '"';
}

LPARAM key_lparam(int scan_code, bool extended = false) {
    return static_cast<LPARAM>(1 | (scan_code << 16) | (extended ? 1 << 24 : 0));
}

TEST_F(window_frontend, key_messages_queue_character_and_scan_code) {
    SendMessageW(window, WM_KEYDOWN, VK_F1, key_lparam(0x3B));
    SendMessageW(window, WM_CHAR, 'x', key_lparam(0x2D));
    SendMessageW(window, WM_KEYDOWN, VK_UP, key_lparam(0x48, true));
    SendMessageW(window, WM_CHAR, 0xD83D, key_lparam(0));  // a pair the screen cannot show
    SendMessageW(window, WM_CHAR, 0xDE00, key_lparam(0));
    SendMessageW(window, WM_CHAR, 0x00E9, key_lparam(0x03));
    SendMessageW(window, WM_KEYDOWN, VK_SHIFT, key_lparam(0x2A));
    SendMessageW(window, WM_CHAR, '/', key_lparam(0x35, true));  // the keypad's
    const detail::key_entry expected[] = {{0, 0x3B}, {'x', 0x2D}, {0xE0, 0x48}, {0x82, 0x03}, {'/', 0xE0}};
    for (const detail::key_entry& key : expected) {
        const auto taken = detail::take_key();
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->character, key.character);
        EXPECT_EQ(taken->scan_code, key.scan_code);
    }
    EXPECT_FALSE(detail::take_key().has_value());
}

TEST_F(window_frontend, pause_break_and_the_close_button) {
    SendMessageW(window, WM_KEYDOWN, VK_PAUSE, key_lparam(0x45));
    EXPECT_TRUE(the_host().paused());
    EXPECT_FALSE(the_host().close_requested());

    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(the_host().close_requested());
    EXPECT_TRUE(IsWindow(window)) << "the window must stay until the program has ended";

    detail::reset_runtime(&front);
    SendMessageW(window, WM_KEYDOWN, VK_CANCEL, key_lparam(0x46, true));
    EXPECT_TRUE(the_host().close_requested());
}

TEST_F(window_frontend, the_menu_key_does_not_take_the_keyboard) {
    // Were SC_KEYMENU passed on, the window would sit in a menu loop and
    // these calls would not come back.
    SendMessageW(window, WM_SYSKEYDOWN, VK_F10, key_lparam(0x44));
    SendMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
    SendMessageW(window, WM_CHAR, 'k', key_lparam(0x25));
    const auto f10 = detail::take_key();
    ASSERT_TRUE(f10.has_value());
    EXPECT_EQ(f10->scan_code, 0x44);
    const auto k = detail::take_key();
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->character, 'k');
}

RECT outer_rect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

bool covers_its_monitor(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT rect = outer_rect(window);
    return EqualRect(&rect, &monitor.rcMonitor) && !(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION);
}

TEST_F(window_frontend, alt_enter_switches_full_screen_and_back_and_queues_no_key) {
    constexpr LPARAM alt = 1 << 29, repeat = 1 << 30;
    const RECT framed = outer_rect(window);
    // A switch waits for the queue to be empty: the messages a switch
    // leaves behind are taken first.
    const auto settled = [] {
        pump_messages();
        Sleep(50);  // a timer's round
        pump_messages();
    };
    SendMessageW(window, WM_SYSKEYDOWN, VK_RETURN, key_lparam(0x1C) | alt);
    SendMessageW(window, WM_SYSCHAR, '\r', key_lparam(0x1C) | alt);  // what TranslateMessage adds
    settled();
    EXPECT_TRUE(covers_its_monitor(window));
    // A held key repeats: no flicker in and out.
    SendMessageW(window, WM_SYSKEYDOWN, VK_RETURN, key_lparam(0x1C) | alt | repeat);
    settled();
    EXPECT_TRUE(covers_its_monitor(window));
    SendMessageW(window, WM_SYSKEYDOWN, VK_RETURN, key_lparam(0x1C) | alt);
    settled();
    const RECT back = outer_rect(window);
    EXPECT_TRUE(EqualRect(&back, &framed)) << "not back in its place";
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 400);
    EXPECT_FALSE(detail::take_key().has_value()) << "Alt+Enter reached the program";

    // Alt+Enter on the keypad is a key of the program's, not a switch.
    SendMessageW(window, WM_SYSKEYDOWN, VK_RETURN, key_lparam(0x1C, true) | alt);
    settled();
    EXPECT_FALSE(covers_its_monitor(window));
    // And Alt+F4 still asks to close.
    SendMessageW(window, WM_SYSKEYDOWN, VK_F4, key_lparam(0x3E) | alt);
    EXPECT_TRUE(eventually([] {
        pump_messages();
        return the_host().close_requested();
    }));
}

// Every switch changes the window's style: counted on the way to the front end.
std::atomic<int> style_changes{0};
WNDPROC front_end_procedure = nullptr;
LRESULT CALLBACK counting_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_STYLECHANGED && wparam == static_cast<WPARAM>(GWL_STYLE))
        ++style_changes;
    return CallWindowProcW(front_end_procedure, window, message, wparam, lparam);
}

// Presses queued behind each other switch once for an odd number and not at
// all for an even one; a close behind a burst of them is not held up by them.
TEST_F(window_frontend, queued_alt_enter_presses_switch_once_by_their_number) {
    constexpr LPARAM alt = 1 << 29;
    front_end_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting_procedure)));
    const auto press = [&](int times) {
        for (int i = 0; i < times; ++i)
            PostMessageW(window, WM_SYSKEYDOWN, VK_RETURN, key_lparam(0x1C) | alt);
    };
    press(10);
    pump_messages();
    Sleep(100);  // timers come round: nothing is left to switch
    pump_messages();
    EXPECT_FALSE(covers_its_monitor(window));
    EXPECT_EQ(style_changes.load(), 0) << "an even number of presses switched";

    press(11);
    EXPECT_TRUE(eventually([&] {
        pump_messages();
        return covers_its_monitor(window);
    }));
    EXPECT_EQ(style_changes.load(), 1) << "11 presses switched more than once";

    press(201);
    PostMessageW(window, WM_CLOSE, 0, 0);
    pump_messages();
    EXPECT_TRUE(the_host().close_requested());
    Sleep(100);
    pump_messages();
    EXPECT_EQ(style_changes.load(), 1) << "the window switched after the close";
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(front_end_procedure));
}

// On a monitor of another density the window takes the factor it calls
// for, as far as the monitor holds it, at the place Windows suggests.
TEST_F(window_frontend, a_change_of_monitor_density_gives_its_factor) {
    const int fits = win32::win32_scaling::largest_scale_here();
    ASSERT_GE(fits, 1);
    struct {
        int dpi, factor;
    } const cases[] = {{192, 2}, {288, 3}, {96, 1}, {144, 2}, {120, 1}};
    for (const auto& each : cases) {
        const RECT suggested{40, 30, 40 + 700, 30 + 500};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(each.dpi, each.dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT client{};
        GetClientRect(window, &client);
        const int factor = std::min(each.factor, fits);
        EXPECT_EQ(client.right, 640 * factor) << each.dpi << " dpi";
        EXPECT_EQ(client.bottom, 400 * factor) << each.dpi << " dpi";
        const RECT outer = outer_rect(window);
        EXPECT_EQ(outer.left, 40) << each.dpi << " dpi";
        EXPECT_EQ(outer.top, 30) << each.dpi << " dpi";
    }
}

// ---- Message boxes, answered from the test thread ----

// This process's box only: tests beside this one show boxes of the same title.
HWND find_box(const wchar_t* title) {
    HWND box = nullptr;
    eventually([&] { return (box = quarnelo::testing::own_top_level_window(L"#32770", title)) != nullptr; });
    return box;
}

BOOL CALLBACK keep_static_text(HWND child, LPARAM out) {
    wchar_t name[32];
    const std::wstring text = text_of(child);
    if (GetClassNameW(child, name, 32) && std::wstring(name) == L"Static" && !text.empty())
        *reinterpret_cast<std::wstring*>(out) = text;
    return TRUE;
}

// The message of a box: its one static control with text.
std::wstring box_text(HWND box) {
    std::wstring found;
    EnumChildWindows(box, keep_static_text, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct box_case {
    const char* name;
    int button;  // 0: a close request instead
    answer expected;
};

TEST(window_message_box, failure_reports_are_system_modal_yes_no_boxes) {
    const box_case cases[] = {
        {"Yes", IDYES, answer::yes},
        {"No", IDNO, answer::no},
        {"close request", 0, answer::closed},
    };
    for (const box_case& c : cases) {
        detail::reset_runtime(nullptr);
        win32::frontend front;  // started, as every front end is before a report
        if (const std::string why = front.start(the_host()); !why.empty())
            GTEST_SKIP() << "no desktop for a window here: " << why;
        auto reply = std::async(std::launch::async, [&front] {
            return front.ask_yes_no("Unhandled Error #6", "Line: 2 (in main module)\nOverflow\nContinue?");
        });
        const HWND box = find_box(L"Unhandled Error #6");
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box_text(box), L"Line: 2 (in main module)\nOverflow\nContinue?") << c.name;
        EXPECT_TRUE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) << c.name << ": not system-modal";
        EXPECT_NE(GetDlgItem(box, IDYES), nullptr) << c.name;
        EXPECT_NE(GetDlgItem(box, IDNO), nullptr) << c.name;
        if (c.button)
            PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(c.button), 0);
        else
            the_host().request_close();
        ASSERT_EQ(reply.wait_for(patience), std::future_status::ready) << c.name;
        EXPECT_EQ(reply.get(), c.expected) << c.name;
        front.stop();
    }
    detail::reset_runtime(nullptr);
}

TEST(window_message_box, a_report_after_a_close_request_is_not_shown) {
    detail::reset_runtime(nullptr);
    win32::frontend front;
    if (const std::string why = front.start(the_host()); !why.empty())
        GTEST_SKIP() << "no desktop for a window here: " << why;
    the_host().request_close();
    EXPECT_EQ(front.ask_yes_no("t", "x"), answer::closed);
    front.stop();
    detail::reset_runtime(nullptr);
}

TEST(window_message_box, critical_errors_show_an_ok_box_with_an_error_icon) {
    win32::frontend front;
    std::thread shown([&front] { front.show_critical("Critical Error #7", "Out of memory"); });
    const HWND box = find_box(L"Critical Error #7");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box_text(box), L"Out of memory");
    EXPECT_TRUE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDNO), nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    shown.join();
}

}  // namespace
