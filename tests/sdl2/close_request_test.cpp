// SPDX-License-Identifier: GPL-2.0-or-later
// Close requests at random moments of a run of the real program: straight
// from the X server, as a window manager sends them for the close button
// (none runs here), and through openbox. Every run ends with status 0, soon.
// QUARNELO_CLOSE_TRIES sets the number of runs of each kind (default 5).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/sdl2/x_session.hpp"
#include "tests/support/child_process.hpp"

#include "tests/sdl2/xlib_requests.hpp"  // last: Xlib's macros clash with names above

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// A close that took this long was ignored, not slow: the ends we look for
// take tens of milliseconds.
constexpr auto ignored_after = 1500ms;

int tries() {
    const char* text = std::getenv("QUARNELO_CLOSE_TRIES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 5;
}

class close_request : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)"; }
    x_session x;
};

TEST_P(close_request, at_a_random_moment_ends_the_run_with_status_0) {
    const bool managed = std::string(GetParam()) == "openbox";
    if (managed) {
        ASSERT_TRUE(x.start_window_manager()) << "openbox did not start (install openbox and wmctrl)" << x.window_manager_log();
    }
    std::mt19937 random(std::random_device{}());
    std::vector<long> close_ms;
    for (int run = 0; run < tries(); ++run) {
        child_process quarnelo({QUARNELO_BINARY}, {{"DISPLAY", x.display()}});
        const auto launched = clock_type::now();
        // Anywhere from the window's first moment to well into the sweep.
        const auto moment = launched + std::chrono::milliseconds(random() % 3000);
        unsigned long window = 0;
        while (!(window = x.client_window("Quarnelo")) && quarnelo.running() &&
               clock_type::now() - launched < 60s)
            std::this_thread::sleep_for(5ms);
        ASSERT_NE(window, 0u) << "no window; stderr: " << quarnelo.errors_now();
        std::this_thread::sleep_for(moment - clock_type::now());
        const auto sending = clock_type::now();
        if (managed) {
            int status = -1;
            x.run("wmctrl -i -c " + std::to_string(window), &status);
            ASSERT_EQ(status, 0) << "wmctrl failed; stderr: " << quarnelo.errors_now();
        } else {
            ASSERT_TRUE(quarnelo::testing::send_delete_window(x.display(), window)) << quarnelo.errors_now();
        }
        // From the moment the server has the request: sending it may wait
        // for a busy server, which is no delay of the program's.
        const auto sent = clock_type::now();
        const auto send_ms = std::chrono::duration_cast<std::chrono::milliseconds>(sent - sending).count();
        const int status = quarnelo.wait_exit(30s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(quarnelo.exit_time() - sent);
        ASSERT_EQ(status, 0) << "run " << run << ", close sent "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(sent - launched).count()
                             << " ms after launch; stderr: " << quarnelo.errors();
        EXPECT_LT(took, ignored_after) << "run " << run << ": the close was ignored (sending it took " << send_ms
                                       << " ms); stderr: " << quarnelo.errors();
        close_ms.push_back(took.count());
        std::this_thread::sleep_for(50ms);  // let the old window go
    }
    std::sort(close_ms.begin(), close_ms.end());
    const long over_100 = std::count_if(close_ms.begin(), close_ms.end(), [](long ms) { return ms > 100; });
    std::printf("%zu closes: median %ld ms, slowest %ld ms, %ld over 100 ms\n", close_ms.size(),
                close_ms[close_ms.size() / 2], close_ms.back(), over_100);
}

INSTANTIATE_TEST_SUITE_P(sent_by, close_request, ::testing::Values("server", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
