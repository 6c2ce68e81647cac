// SPDX-License-Identifier: GPL-2.0-or-later
// The page at whole factors, seen from the X server: --scale, a resized or
// maximised window, the desktop's pixel density, full screen and Alt+Enter.
// Every screenshot must be the 1:1 picture with each pixel repeated, centred
// in black, exactly.
#include <gtest/gtest.h>

#include "screen_runtime/core/scaling.hpp"
#include "tests/sdl2/pattern_page.hpp"
#include "tests/sdl2/x_session.hpp"
#include "tests/support/child_process.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;
using screen_runtime::page_placement;

// What an area of width x height shows of the pattern page, pixel for pixel.
screenshot expected_in(int width, int height) {
    const screenshot page = expected_picture(pattern_cells().data());
    const page_placement at = screen_runtime::place_page(width, height);
    screenshot shot{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0)};
    for (int y = at.y; y < at.y + at.height && y < height; ++y)
        for (int x = at.x; x < at.x + at.width && x < width; ++x)
            shot.pixels[static_cast<std::size_t>(y) * width + x] = page.at((x - at.x) / at.factor, (y - at.y) / at.factor);
    return shot;
}

int differing(const screenshot& got, const screenshot& expected) {
    if (got.width != expected.width || got.height != expected.height)
        return -1;
    int count = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i)
        count += got.pixels[i] != expected.pixels[i];
    return count;
}

class scale_window : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)"; }
    void TearDown() override {
        if (HasFailure() && program)
            ADD_FAILURE() << program->stderr_report();
    }

    // gui_program's pattern page with the given options; its window once it
    // shows (under a window manager the client inside its frame, size unknown).
    std::optional<x_window> start(std::vector<std::string> options, bool managed = false) {
        options.insert(options.begin(), {GUI_PROGRAM, "pattern"});
        program = std::make_unique<child_process>(options, std::map<std::string, std::string>{{"DISPLAY", x.display()}});
        if (!program->wait_for_line("pattern ready")) {
            ADD_FAILURE() << "the program did not show its page";
            return std::nullopt;
        }
        if (managed) {
            for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
                if (const unsigned long id = x.client_window("Untitled"))
                    return x_window{std::to_string(id)};
                std::this_thread::sleep_for(50ms);
            }
            ADD_FAILURE() << "no window; windows:\n" << x.window_list();
            return std::nullopt;
        }
        auto window = x.wait_for_window("Untitled", 60s, [this] { return program->running(); });
        if (!window)
            ADD_FAILURE() << "no window; windows:\n" << x.window_list();
        return window;
    }

    // Waits until the window shows what an area of width x height should
    // (a resize and a repaint take their time); says what it saw instead.
    ::testing::AssertionResult shows_page_in(const x_window& window, int width, int height) {
        const screenshot expected = expected_in(width, height);
        screenshot shot;
        for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            shot = x.shoot(window);
            if (differing(shot, expected) == 0)
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(100ms);
        }
        const page_placement at = screen_runtime::place_page(width, height);
        return ::testing::AssertionFailure()
               << "the window shows " << shot.width << "x" << shot.height << ", " << differing(shot, expected)
               << " pixels unlike the page at factor " << at.factor << " at " << at.x << "," << at.y << " in "
               << width << "x" << height << " (-1: another size)";
    }

    // 'q' ends the page; a key more, the end prompt.
    void end_with_q(const x_window& window) {
        x.key(window, "q");
        EXPECT_TRUE(program->wait_for_line("end prompt"));
        x.key(window, "space");
        EXPECT_EQ(program->wait_exit(60s), 0);
    }

    x_session x{"2000x1300x24"};
    std::unique_ptr<child_process> program;
};

TEST_F(scale_window, whole_factors_repeat_every_pixel_exactly) {
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE("--scale " + std::to_string(scale));
        const auto window = start({"--scale", std::to_string(scale)});
        ASSERT_TRUE(window);
        EXPECT_EQ(window->width, 640 * scale);
        EXPECT_EQ(window->height, 400 * scale);
        EXPECT_TRUE(shows_page_in(*window, 640 * scale, 400 * scale));
        end_with_q(*window);
    }
}

TEST_F(scale_window, a_resized_window_shows_the_largest_whole_factor_centred) {
    const auto window = start({});
    ASSERT_TRUE(window);
    EXPECT_TRUE(shows_page_in(*window, 640, 400));
    // Odd sizes put the spare pixel right and below; one short of a factor
    // keeps the one below it.
    const std::pair<int, int> sizes[] = {{1401, 1003}, {1279, 799}, {1922, 1201}, {700, 1300}, {640, 400}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // At the top left, so that the screenshot sees all of it.
        x.run("xdotool windowmove " + window->id + " 0 0 windowsize " + window->id + " " + std::to_string(width) +
              " " + std::to_string(height));
        EXPECT_TRUE(shows_page_in(*window, width, height));
    }
    end_with_q(*window);
}

TEST_F(scale_window, the_desktop_pixel_density_sets_the_opening_factor) {
    // What a desktop scaled to 200 % leaves for its programs.
    x.run("xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: 192'");
    const struct {
        std::vector<std::string> options;
        int factor;
    } cases[] = {{{}, 2}, {{"--scale", "1"}, 1}, {{"--scale=3"}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no option" : c.options.back());
        const auto window = start(c.options);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->width, 640 * c.factor);
        EXPECT_TRUE(shows_page_in(*window, 640 * c.factor, 400 * c.factor));
        end_with_q(*window);
    }
}

TEST_F(scale_window, full_screen_and_alt_enter_under_a_window_manager) {
    ASSERT_TRUE(x.start_window_manager()) << "openbox did not start (install openbox and wmctrl)" << x.window_manager_log();
    const auto window = start({"--fullscreen"}, true);
    ASSERT_TRUE(window);
    const x_window& client = *window;
    EXPECT_TRUE(shows_page_in(client, 2000, 1300)) << "--fullscreen";
    x.key(client, "alt+Return");
    EXPECT_TRUE(shows_page_in(client, 640, 400)) << "Alt+Enter out of full screen";
    x.key(client, "alt+Return");
    EXPECT_TRUE(shows_page_in(client, 2000, 1300)) << "Alt+Enter into full screen";
    x.key(client, "alt+Return");
    EXPECT_TRUE(shows_page_in(client, 640, 400)) << "Alt+Enter out of full screen again";

    // Maximised: whatever the manager leaves, the page at the largest factor in it.
    x.run("wmctrl -i -r " + client.id + " -b add,maximized_vert,maximized_horz");
    screenshot shot;
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         shot.width <= 640 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
        shot = x.shoot(client);
    }
    ASSERT_GT(shot.width, 640) << "not maximised";
    EXPECT_TRUE(shows_page_in(client, shot.width, shot.height)) << "maximised";

    // Alt+Enter queued no key, and Alt+F4 still ends the run.
    x.key(client, "alt+F4");
    EXPECT_EQ(program->wait_exit(60s), 0);
    EXPECT_EQ(program->errors().find("\nkey "), std::string::npos) << "a key reached the program";
}

// With no window manager nothing carries out full screen: the window keeps
// its size and shows the page whole (SDL took it to be the screen's size and
// painted off its centre), and --fullscreen says so.
TEST_F(scale_window, full_screen_without_a_window_manager_keeps_the_page_whole) {
    const auto window = start({"--fullscreen", "--scale", "2"});
    ASSERT_TRUE(window);
    EXPECT_TRUE(shows_page_in(*window, 1280, 800)) << "--fullscreen";
    EXPECT_NE(program->errors_now().find("no window manager"), std::string::npos);
    x.key(*window, "alt+Return");
    EXPECT_TRUE(shows_page_in(*window, 1280, 800)) << "Alt+Enter";
    end_with_q(*window);
}

TEST(scale_window_screen, a_scale_too_large_for_the_screen_is_a_usage_error) {
    x_session x;  // 1024x768: the page fits once
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)";
    child_process quarnelo({QUARNELO_BINARY, "--scale", "2"}, {{"DISPLAY", x.display()}});
    EXPECT_EQ(quarnelo.wait_exit(60s), 2) << quarnelo.stderr_report();
    EXPECT_EQ(quarnelo.errors(),
              "quarnelo: scale 2 is too large for the screen: at most 1 fits\n"
              "Try 'quarnelo --help' for more information.\n");
    EXPECT_TRUE(x.windows_titled("Quarnelo").empty());
}

}  // namespace
