// SPDX-License-Identifier: GPL-2.0-or-later
// A window that comes back (restored from an icon, mapped again) shows its
// page at once, though the page has not changed since: nothing new is
// published then, so only the front end's own repaint can bring it back.
#include <gtest/gtest.h>

#include "tests/sdl2/cells.hpp"
#include "tests/sdl2/x_session.hpp"
#include "tests/support/child_process.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

struct way_back {
    const char* name;
    bool window_manager;
    const char* away;  // xdotool commands, given the window's id
    const char* back;
    friend std::ostream& operator<<(std::ostream& out, const way_back& way) { return out << way.name; }
};

class window_restore : public ::testing::TestWithParam<way_back> {
protected:
    void SetUp() override { ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)"; }
    void TearDown() override {
        if (HasFailure() && program)
            ADD_FAILURE() << "the program's standard error:\n" << program->errors_now();
    }

    // The program's own window titled `title`, framed by a manager or not.
    std::optional<x_window> client(const std::string& title) const {
        for (const auto until = std::chrono::steady_clock::now() + 60s;
             std::chrono::steady_clock::now() < until && program->running();) {
            if (const unsigned long id = x.client_window(title))
                return x_window{std::to_string(id), 640, 400};
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    // Polls until the window is (or is no longer) viewable.
    bool viewable_within(const x_window& w, bool wanted, std::chrono::seconds deadline) const {
        for (const auto until = std::chrono::steady_clock::now() + deadline; std::chrono::steady_clock::now() < until;) {
            const bool viewable = x.run("xwininfo -id " + w.id + " 2>/dev/null").find("IsViewable") != std::string::npos;
            if (viewable == wanted)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    x_session x;
    std::unique_ptr<child_process> program;
};

TEST_P(window_restore, shows_the_unchanged_page_again) {
    const way_back& way = GetParam();
    if (way.window_manager) {
        ASSERT_TRUE(x.start_window_manager()) << "openbox did not start (install openbox and wmctrl)" << x.window_manager_log();
    }
    // The fail mode's box answered Yes leaves a page that no longer changes.
    program = std::make_unique<child_process>(std::vector<std::string>{GUI_PROGRAM, "fail"},
                                              std::map<std::string, std::string>{{"DISPLAY", x.display()}});
    ASSERT_TRUE(program->wait_for_line("box")) << program->errors();
    const auto box = client("Unhandled Error #5");
    ASSERT_TRUE(box) << "no box; windows:\n" << x.window_list();
    std::this_thread::sleep_for(300ms);  // mapped and focused
    x.key(*box, "Return");
    ASSERT_TRUE(program->wait_for_line("key wait")) << program->errors();
    const auto window = client("Untitled");
    ASSERT_TRUE(window);

    // The settled page: two shots a while apart agree.
    screenshot before;
    for (const auto until = std::chrono::steady_clock::now() + 30s;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the page never settled";
        ASSERT_TRUE(program->running()) << "the program has ended";
        before = x.shoot(*window);
        std::this_thread::sleep_for(200ms);
        if (before.width == 640 && differing_pixels(x.shoot(*window), before) == 0 &&
            read_row(before, 1, 0x07) == "Window test: fail")
            break;
    }

    x.run(std::string("xdotool ") + way.away + " " + window->id);
    ASSERT_TRUE(viewable_within(*window, false, 20s)) << "the window did not go away";
    std::this_thread::sleep_for(200ms);
    x.run(std::string("xdotool ") + way.back + " " + window->id);
    ASSERT_TRUE(viewable_within(*window, true, 20s)) << "the window did not come back";

    // However slow the machine, a repaint comes from the loop alone; without
    // one the window stays black for good.
    int differing = -1;
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        differing = differing_pixels(x.shoot(*window), before);
        if (differing == 0)
            break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(differing, 0) << "pixels that differ from the page before";

    x.key(*window, "space");
    ASSERT_TRUE(program->wait_for_line("end prompt", 30s)) << program->errors();
    x.key(*window, "space");
    EXPECT_EQ(program->wait_exit(60s), 0) << program->errors();
}

INSTANTIATE_TEST_SUITE_P(ways, window_restore,
                         ::testing::Values(way_back{"from_an_icon", true, "windowminimize --sync", "windowactivate --sync"},
                                           way_back{"mapped_again", false, "windowunmap --sync", "windowmap --sync"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
