// SPDX-License-Identifier: GPL-2.0-or-later
// A close right after a burst of work for the window's loop: resizes with no
// window manager between (each a new surface and a paint), and Alt+Enter
// pressed 200 times (each a switch of full screen). The close goes before
// whatever the burst left queued: every run ends with status 0, soon.
// QUARNELO_BURST_TRIES sets the number of runs of each kind (default 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/sdl2/x_session.hpp"
#include "tests/support/child_process.hpp"

#include "tests/sdl2/xlib_requests.hpp"  // last: Xlib's macros clash with names above

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// Far above the tens of milliseconds a close takes, far below the seconds a
// queue of the burst's work took: a close that took this long waited behind it.
// A sanitizer build reads each of the burst's events from the display several
// times slower (seen: 1.6 s under the thread sanitizer on a busy machine);
// there the limit only tells a close that waited for the whole queue.
#if defined(QUARNELO_SANITIZED)
constexpr auto waited_behind_the_burst = 5000ms;
#else
constexpr auto waited_behind_the_burst = 1000ms;
#endif

int tries() {
    const char* text = std::getenv("QUARNELO_BURST_TRIES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 1;
}

struct burst {
    const char* name;
    bool managed;  // under openbox
    // The benchmark, or the keys page, which repaints all the time too and
    // ends only on 'q' or a close: a stray Return (a focus change under a
    // manager can leave one without its Alt) would end the benchmark's
    // final wait.
    bool keys_page;
    // Runs the burst against the window; empty, or what went wrong.
    std::string (*run)(const x_session& x, unsigned long window);
};

std::string resizes(const x_session& x, unsigned long window, int per_second) {
    const int sent = resize_repeatedly(x.display(), window, 3.0, per_second);
    return sent > 0 ? "" : "no resize could be sent";
}

std::string alt_enter_200_times(const x_session& x, unsigned long window) {
    // About 100 presses a second, as fast as a held key repeats.
    int status = -1;
    x.run("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
    x.run("xdotool key --clearmodifiers --delay 10 --repeat 200 --repeat-delay 0 alt+Return", &status);
    return status == 0 ? "" : "xdotool failed";
}

const burst bursts[] = {
    {"resizes_46_a_second", false, false, [](const x_session& x, unsigned long w) { return resizes(x, w, 46); }},
    {"resizes_1000_a_second", false, false, [](const x_session& x, unsigned long w) { return resizes(x, w, 1000); }},
    {"alt_enter_200_times", false, true, alt_enter_200_times},
    {"alt_enter_200_times_under_openbox", true, true, alt_enter_200_times},
};

class close_after : public ::testing::TestWithParam<burst> {
protected:
    void SetUp() override { ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)"; }
    x_session x;
};

TEST_P(close_after, goes_before_the_queued_work_and_ends_with_status_0) {
    if (GetParam().managed) {
        ASSERT_TRUE(x.start_window_manager()) << "openbox did not start (install openbox and wmctrl)" << x.window_manager_log();
    }
    std::vector<long> close_ms;
    for (int run = 0; run < tries(); ++run) {
        const bool keys_page = GetParam().keys_page;
        child_process quarnelo(keys_page ? std::vector<std::string>{GUI_PROGRAM, "keys"}
                                         : std::vector<std::string>{QUARNELO_BINARY},
                               {{"DISPLAY", x.display()}});
        const auto launched = clock_type::now();
        unsigned long window = 0;
        while (!(window = x.client_window(keys_page ? "Untitled" : "Quarnelo")) && quarnelo.running() &&
               clock_type::now() - launched < 60s)
            std::this_thread::sleep_for(5ms);
        ASSERT_NE(window, 0u) << "no window; stderr: " << quarnelo.errors_now();
        const std::string failed = GetParam().run(x, window);
        ASSERT_EQ(failed, "") << "stderr: " << quarnelo.errors_now();
        ASSERT_TRUE(quarnelo.running()) << "the burst ended the run; stderr: " << quarnelo.errors();
        ASSERT_TRUE(send_delete_window(x.display(), window)) << quarnelo.errors_now();
        const auto sent = clock_type::now();
        const int status = quarnelo.wait_exit(60s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(quarnelo.exit_time() - sent);
        ASSERT_EQ(status, 0) << "run " << run << "; stderr: " << quarnelo.errors();
        EXPECT_LT(took, waited_behind_the_burst) << "run " << run << "; stderr: " << quarnelo.errors();
        close_ms.push_back(took.count());
        std::this_thread::sleep_for(50ms);  // let the old window go
    }
    std::sort(close_ms.begin(), close_ms.end());
    const long over_100 = std::count_if(close_ms.begin(), close_ms.end(), [](long ms) { return ms > 100; });
    std::printf("%s: %zu closes: median %ld ms, slowest %ld ms, %ld over 100 ms\n", GetParam().name,
                close_ms.size(), close_ms[close_ms.size() / 2], close_ms.back(), over_100);
}

void PrintTo(const burst& b, std::ostream* out) { *out << b.name; }

INSTANTIATE_TEST_SUITE_P(bursts, close_after, ::testing::ValuesIn(bursts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
