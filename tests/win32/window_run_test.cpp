// SPDX-License-Identifier: GPL-2.0-or-later
// Whole runs on the Windows window: the program thread writes the page, the
// window shows it, and a "user" thread answers through window messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/run.hpp"
#include "screen_runtime/core/platform.hpp"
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

std::atomic<bool> waiting_for_key{false};
std::atomic<bool> ended_by_key{false};

// White "A" on red in the top left cell, blue background in the cell beside
// it, then waits for a key; a close request ends it at a test.
void colour_program() {
    set_window_title("Colours");
    select_segment(0xB800);
    write_byte(0, 'A');
    write_byte(1, 0x4F);
    write_byte(2, ' ');
    write_byte(3, 0x10);
    waiting_for_key.store(true);
    for (;;) {
        if (events_pending())
            check_events(1);
        if (!read_key().empty()) {
            ended_by_key.store(true);
            return;
        }
        detail::yield_processor();
    }
}

// This process's window only: a test beside this one opens a "Colours" too.
HWND find_window(const wchar_t* title) {
    HWND window = nullptr;
    eventually([&] {
        return (window = quarnelo::testing::own_top_level_window(L"QuarneloTextScreen", title)) != nullptr;
    });
    return window;
}

// The colour the window shows at a client point, as 0xRRGGBB.
std::uint32_t shown_colour(HWND window, int x, int y) {
    const HDC device = GetDC(window);
    const COLORREF colour = GetPixel(device, x, y);
    ReleaseDC(window, device);
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

class window_run : public ::testing::Test {
protected:
    void SetUp() override {
        waiting_for_key.store(false);
        ended_by_key.store(false);
        win32::frontend probe;
        detail::reset_runtime(&probe);
        const std::string why = probe.start(the_host());
        probe.stop();
        detail::reset_runtime(nullptr);
        if (!why.empty())
            GTEST_SKIP() << "no desktop for a window here: " << why;
    }
    void TearDown() override { detail::reset_runtime(nullptr); }

    // Runs the program on the window; `user` acts from another thread.
    template <class User>
    int run_with(User user) {
        std::thread acting(user);
        const int status = run_on(front, system_time_source(), colour_program);
        acting.join();
        return status;
    }

    win32::frontend front;
};

TEST_F(window_run, the_window_shows_the_page_and_a_key_ends_the_run) {
    std::uint32_t red = 0, blue = 0;
    std::wstring title;
    const int status = run_with([&] {
        const HWND window = find_window(L"Colours");
        if (!window) {
            the_host().request_close();  // ends the run; the checks below fail
            return;
        }
        wchar_t text[64] = L"";
        GetWindowTextW(window, text, 64);
        title = text;
        // Bottom right pixels of the cells: background colour, whatever the glyph.
        eventually([&] {
            red = shown_colour(window, 7, 15);
            blue = shown_colour(window, 15, 15);
            return red == 0xAA0000 && blue == 0x0000AA;
        });
        eventually([] { return waiting_for_key.load(); });
        PostMessageW(window, WM_CHAR, 'q', static_cast<LPARAM>(1 | (0x10 << 16)));
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ended_by_key.load());
    EXPECT_EQ(title, L"Colours");
    EXPECT_EQ(red, 0xAA0000u);
    EXPECT_EQ(blue, 0x0000AAu);
}

TEST_F(window_run, the_close_button_ends_the_run_with_status_0) {
    bool found = false;
    const int status = run_with([&found] {
        const HWND window = find_window(L"Colours");
        found = window != nullptr;
        eventually([] { return waiting_for_key.load(); });
        if (window)
            PostMessageW(window, WM_CLOSE, 0, 0);
        else
            the_host().request_close();
    });
    EXPECT_TRUE(found);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(ended_by_key.load()) << "the run must end at its close check";
}

}  // namespace
