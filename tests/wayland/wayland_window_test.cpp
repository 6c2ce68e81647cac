// SPDX-License-Identifier: GPL-2.0-or-later
// The window as a native client of a Wayland desktop with no X server at
// all (sway headless, XWayland off): the page pixel-exact at output scale 1
// and 2, whole factors on resize and full screen, keys with their PC codes,
// Pause, the failure box, the title, the closes, and a window that comes
// back from hiding. Screenshots are in device pixels (grim), so at scale 2
// every page pixel must be a 2x2 square of one colour.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <random>

#include "screen_runtime/core/scaling.hpp"
#include "tests/sdl2/cells.hpp"
#include "tests/sdl2/pattern_page.hpp"
#include "tests/support/child_process.hpp"
#include "tests/wayland/wayland_session.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// The page as an area of width x height device pixels shows it: the 1:1
// picture with each pixel repeated at the largest whole factor, centred in black.
screenshot shown_in(const screenshot& page, int width, int height) {
    const screen_runtime::page_placement at = screen_runtime::place_page(width, height);
    screenshot shot{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0)};
    for (int y = at.y; y < at.y + at.height && y < height; ++y)
        for (int x = at.x; x < at.x + at.width && x < width; ++x)
            shot.pixels[static_cast<std::size_t>(y) * width + x] = page.at((x - at.x) / at.factor, (y - at.y) / at.factor);
    return shot;
}

// Pixels unlike `expected` in device rows first..last (0-based, end excluded); -1: another size.
int differing(const screenshot& got, const screenshot& expected, int first = 0, int last = -1) {
    if (got.width != expected.width || got.height != expected.height)
        return -1;
    if (last < 0)
        last = got.height;
    int count = 0;
    for (int y = first; y < last; ++y)
        for (int x = 0; x < got.width; ++x)
            count += got.at(x, y) != expected.at(x, y);
    return count;
}

// The same picture at 1:1: every factor x factor square read back as one pixel,
// or an empty shot if any square is not of one colour (a blurred page).
screenshot unscaled(const screenshot& shot, int factor) {
    screenshot page{shot.width / factor, shot.height / factor, {}};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const std::uint32_t colour = shot.at(x * factor, y * factor);
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx)
                    if (shot.at(x * factor + dx, y * factor + dy) != colour)
                        return {};
            page.pixels.push_back(colour);
        }
    return page;
}

class wayland_window : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(desktop->problem(), "") << "no Wayland desktop to test on"; }
    void TearDown() override {
        if (HasFailure() && program)
            ADD_FAILURE() << program->stderr_report() << "\nsway's windows:\n" << desktop->window_list()
                          << "sway's log:\n" << desktop->log();
    }

    void start(std::vector<std::string> argv) {
        program = std::make_unique<child_process>(desktop->command(std::move(argv)), desktop->environment());
    }
    std::optional<wl_window> window_titled(const std::string& title) {
        auto window = desktop->wait_for_window(title, 60s, [this] { return program->running(); });
        if (!window)
            ADD_FAILURE() << "no window titled " << title << where_it_waits();
        return window;
    }
    // A program that runs on without its window: where its threads are, as
    // gdb sees them (when it is installed), so the failure shows the cause.
    std::string where_it_waits() const {
        if (!program->running() || std::system("command -v gdb >/dev/null") != 0)
            return {};
        std::string out = "\nthe program's threads:\n";
        const std::string command = "timeout 60 gdb -q -batch -p " + std::to_string(program->pid()) +
                                    " -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(#|Thread)'";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }
    // gui_program's pattern page, and its window once it shows.
    std::optional<wl_window> start_pattern(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {GUI_PROGRAM, "pattern"});
        start(options);
        if (!program->wait_for_line("pattern ready")) {
            ADD_FAILURE() << "the program did not show its page";
            return std::nullopt;
        }
        return window_titled("Untitled");
    }

    // Waits until the window, at whatever size sway has made it, shows the
    // pattern page at the largest whole factor of its size in device pixels.
    ::testing::AssertionResult shows_pattern(const wl_window& first, int scale, int expected_width = 0,
                                             int expected_height = 0) {
        const screenshot page = expected_picture(pattern_cells().data());
        screenshot shot;
        wl_window now = first;
        for (const auto until = clock_type::now() + 60s; clock_type::now() < until;) {
            if (auto w = desktop->window(first.node))
                now = *w;
            const bool size_right = expected_width == 0 || (now.width == expected_width && now.height == expected_height);
            shot = desktop->shoot(now);
            if (size_right && shot.width == now.width * scale &&
                differing(shot, shown_in(page, shot.width, shot.height)) == 0)
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(100ms);
        }
        const auto at = screen_runtime::place_page(now.width * scale, now.height * scale);
        return ::testing::AssertionFailure()
               << "the window is " << now.width << "x" << now.height << " at scale " << scale << ", the shot "
               << shot.width << "x" << shot.height << ", "
               << differing(shot, shown_in(page, shot.width, shot.height)) << " pixels unlike the page at factor "
               << at.factor << " at " << at.x << "," << at.y;
    }

    void end_with_q() {
        desktop->type("q");
        EXPECT_TRUE(program->wait_for_line("end prompt"));
        desktop->type("-k space");
        EXPECT_EQ(program->wait_exit(60s), 0);
    }

    std::unique_ptr<wayland_session> desktop = std::make_unique<wayland_session>();
    std::unique_ptr<child_process> program;
};

// The benchmark's last page, against docs/screenshot.png (the 1:1 page),
// with each pixel repeated at the output's scale.
class final_page : public wayland_window, public ::testing::WithParamInterface<int> {};

TEST_P(final_page, is_the_documented_page_pixel_for_pixel) {
    const int scale = GetParam();
    ASSERT_TRUE(desktop->set_scale(scale));
    const screenshot documented = [] {
        const std::string path = ::testing::TempDir() + "documented_" + std::to_string(getpid()) + ".ppm";
        std::system(("convert '" QUARNELO_SOURCE_DIR "/docs/screenshot.png' -depth 8 ppm:" + path).c_str());
        return x_session::read_ppm(path);
    }();
    ASSERT_EQ(documented.width, 640) << "ImageMagick could not read docs/screenshot.png";
    start({QUARNELO_BINARY});
    const auto window = window_titled("Quarnelo");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 640);  // in the desktop's units: the output's scale sets the factor
    EXPECT_EQ(window->height, 400);
    screenshot shot, page;
    for (const auto until = clock_type::now() + 300s;;) {
        ASSERT_LT(clock_type::now(), until) << "no result line";
        shot = desktop->shoot(*window);
        page = unscaled(shot, scale);
        ASSERT_EQ(page.width, 640) << "the shot is " << shot.width << "x" << shot.height
                                   << " (empty: a page pixel is not a solid square)";
        if (read_row(page, 4, 0x07).starts_with("Result: "))
            break;
        std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(200ms);  // a settled frame
    shot = desktop->shoot(*window);
    const screenshot expected = shown_in(documented, 640 * scale, 400 * scale);
    // The result's own digits (row 4) differ from run to run.
    EXPECT_EQ(differing(shot, expected, 0, 3 * 16 * scale), 0);
    EXPECT_EQ(differing(shot, expected, 4 * 16 * scale), 0);
    EXPECT_TRUE(read_row(unscaled(shot, scale), 4, 0x07).starts_with("Result: "));
    // A key ends the wait for one; the end step then shows its prompt on row 25.
    desktop->type("-k space");
    for (const auto until = clock_type::now() + 60s; clock_type::now() < until;) {
        const screenshot now = unscaled(desktop->shoot(*window), scale);
        if (now.width == 640 && read_row(now, 25, 0x07).find_first_not_of(' ') != std::string::npos)
            break;
        std::this_thread::sleep_for(200ms);
    }
    desktop->type("-k space");
    EXPECT_EQ(program->wait_exit(60s), 0);
}

INSTANTIATE_TEST_SUITE_P(output_scale, final_page, ::testing::Values(1, 2),
                         [](const auto& info) { return "scale_" + std::to_string(info.param); });

TEST_F(wayland_window, resized_and_full_screen_show_the_largest_whole_factor) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("output scale " + std::to_string(scale));
        ASSERT_TRUE(desktop->set_scale(scale));
        const auto window = start_pattern();
        ASSERT_TRUE(window);
        EXPECT_TRUE(shows_pattern(*window, scale, 640, 400));
        // Odd sizes put the spare pixel right and below.
        for (const auto& [width, height] : {std::pair{961, 601}, std::pair{700, 1000 / scale}}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            desktop->command_for(*window, "resize set width " + std::to_string(width) + " px height " +
                                              std::to_string(height) + " px");
            EXPECT_TRUE(shows_pattern(*window, scale, width, height));
        }
        // The output is 2000x1300 device pixels whatever its scale: factor 3.
        desktop->command_for(*window, "fullscreen enable");
        EXPECT_TRUE(shows_pattern(*window, scale, 2000 / scale, 1300 / scale)) << "full screen from the desktop";
        desktop->command_for(*window, "fullscreen disable");
        desktop->type("-M alt -k Return -m alt");
        EXPECT_TRUE(shows_pattern(*window, scale, 2000 / scale, 1300 / scale)) << "Alt+Enter into full screen";
        desktop->type("-M alt -k Return -m alt");
        EXPECT_TRUE(shows_pattern(*window, scale)) << "Alt+Enter out of full screen";
        end_with_q();
        // The q's entry only: Alt+Enter queued nothing.
        EXPECT_EQ(program->errors().find("\nkey "), program->errors().find("\nkey 71 10")) << "Alt+Enter reached the program";
    }
}

TEST_F(wayland_window, scale_option_sets_device_pixels_per_page_pixel) {
    ASSERT_TRUE(desktop->set_scale(2));
    const auto window = start_pattern({"--scale", "3"});
    ASSERT_TRUE(window);
    EXPECT_TRUE(shows_pattern(*window, 2, 960, 600));
    end_with_q();
}

// The next key line the program reported after those already seen.
class key_lines {
public:
    explicit key_lines(child_process& program) : program_(program) {}
    std::string next() {
        for (const auto until = clock_type::now() + 20s; clock_type::now() < until;) {
            const std::string all = program_.errors();
            for (std::size_t end; (end = all.find('\n', seen_)) != std::string::npos;) {
                const std::string line = all.substr(seen_, end - seen_);
                seen_ = end + 1;
                if (line.starts_with("key ") && line != "key wait")
                    return line;
            }
            program_.wait_for_line("(read more)", 100ms);
        }
        return "(none)";
    }

private:
    child_process& program_;
    std::size_t seen_ = 0;
};

TEST_F(wayland_window, keys_give_pc_codes_and_pause_holds_the_program) {
    start({GUI_PROGRAM, "keys"});
    ASSERT_TRUE(program->wait_for_line("keys ready"));
    ASSERT_TRUE(window_titled("Untitled"));
    key_lines lines(*program);
    const struct {
        const char* keys;  // wtype's arguments
        const char* expected;
    } cases[] = {
        {"a", "key 61 1E text 61"},
        {"A", "key 41 1E text 41"},
        {"-M ctrl a -m ctrl", "key 01 1E text 01"},
        {"-P Alt_L x -p Alt_L", "key 00 2D text 00 2D"},
        {"-k Return", "key 0D 1C text 0D"},
        {"-k Escape", "key 1B 01 text 1B"},
        {"-k F1", "key 00 3B text 00 3B"},
        {"-k Home", "key E0 47 text 00 47"},
        {"-M ctrl -k Left -m ctrl", "key E0 73 text 00 73"},
        {"-k KP_Add", "key 2B 4E text 2B"},
        {"\u00e9", "key 82 "},
    };
    for (const auto& c : cases) {
        desktop->type(c.keys);
        EXPECT_TRUE(lines.next().starts_with(c.expected)) << c.keys;
    }
    // Pause: nothing runs until a key, which is swallowed.
    desktop->type("-k Pause");
    std::this_thread::sleep_for(300ms);
    const std::string during = program->errors();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(program->errors(), during) << "the program ran on while paused";
    desktop->type("b");
    desktop->type("z");
    EXPECT_EQ(lines.next(), "key 7A 2C text 7A") << "the key that ends the pause must be swallowed";
    // The title in UTF-8.
    desktop->type("t");
    EXPECT_TRUE(desktop->wait_for_window("Caf\u00e9 time", 30s)) << desktop->window_list();
    end_with_q();
}

// Alt+F4, Ctrl+Break and the compositor's close (swaymsg kill: the window's
// close request) each end a run with status 0, at once.
class ending : public wayland_window, public ::testing::WithParamInterface<const char*> {};

TEST_P(ending, ends_the_run_with_status_0_at_once) {
    const std::string how = GetParam();
    start({GUI_PROGRAM, "keys"});
    ASSERT_TRUE(program->wait_for_line("keys ready"));
    const auto window = window_titled("Untitled");
    ASSERT_TRUE(window);
    desktop->type("a");  // the keyboard reaches the window: a key comes back
    ASSERT_TRUE(program->wait_for_line("key 61 1E text 61", 20s));
    clock_type::time_point sent;
    if (how == "kill") {
        ASSERT_EQ(desktop->command_for(*window, "kill"), 0);
        sent = clock_type::now();
    } else {
        // wtype waits 250 ms for its keymap, then presses the keys: the end
        // comes with the key's press, before wtype itself returns. Counted
        // from the press (wtype's own start, under load, counts against us).
        sent = clock_type::now() + 250ms;
        desktop->type(how == "alt+F4" ? "-M alt -k F4 -m alt" : "-M ctrl -k Pause -m ctrl");
    }
    EXPECT_EQ(program->wait_exit(30s), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(program->exit_time() - sent);
    // A close that took this long was ignored, not slow: the ends take tens
    // of milliseconds (printed; their speed is no unit test's to hold).
    EXPECT_LT(took.count(), 1500) << "the request was ignored";
    std::printf("%s: ended %ld ms after the request\n", how.c_str(), static_cast<long>(took.count()));
    EXPECT_EQ(program->errors().find("end prompt"), std::string::npos) << "a key reached the program";
}

INSTANTIATE_TEST_SUITE_P(by, ending, ::testing::Values("kill", "alt+F4", "ctrl+Break"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '+', '_');
                             return name;
                         });

TEST_F(wayland_window, failure_box_is_answered_with_keys) {
    for (const char* answer : {"Return", "Escape"}) {
        SCOPED_TRACE(answer);
        start({GUI_PROGRAM, "fail"});
        ASSERT_TRUE(program->wait_for_line("box"));
        const auto box = window_titled("Unhandled Error #5");
        ASSERT_TRUE(box);
        const screenshot shot = desktop->shoot(*box);
        EXPECT_GT(shot.width, 0) << "the box shows nothing";
        desktop->type_into(*box, std::string("-k ") + answer);
        if (std::string(answer) == "Return") {
            ASSERT_TRUE(program->wait_for_line("continued"));
            ASSERT_TRUE(program->wait_for_line("key wait"));
            const auto window = window_titled("Untitled");
            ASSERT_TRUE(window);
            desktop->type_into(*window, "-k space");
            ASSERT_TRUE(program->wait_for_line("end prompt", 20s));
            desktop->type("-k space");
        }
        EXPECT_EQ(program->wait_exit(60s), 0);
        EXPECT_EQ(program->errors().find("continued") == std::string::npos, std::string(answer) == "Escape");
    }
}

// Hidden (to the scratchpad, as a desktop hides a window) and shown again:
// the page comes back at once, though it has not changed meanwhile.
TEST_F(wayland_window, a_hidden_window_comes_back_with_its_page) {
    const auto window = start_pattern();
    ASSERT_TRUE(window);
    ASSERT_TRUE(shows_pattern(*window, 1));
    ASSERT_EQ(desktop->command_for(*window, "move scratchpad"), 0);
    for (const auto until = clock_type::now() + 20s; clock_type::now() < until;) {
        const auto now = desktop->window(window->node);
        if (now && !now->visible)
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(desktop->command_for(*window, "scratchpad show"), 0);
    EXPECT_TRUE(shows_pattern(*window, 1, 640, 400));
    end_with_q();
}

// Closes from the compositor at random moments of the benchmark, from the
// window's first moment to well into the sweep, with two busy loops beside
// it. QUARNELO_WAYLAND_CLOSES sets the number (default 5).
TEST_F(wayland_window, closes_at_random_moments_all_end_with_status_0) {
    const char* text = std::getenv("QUARNELO_WAYLAND_CLOSES");
    const int closes = text && std::atoi(text) > 0 ? std::atoi(text) : 5;
    std::vector<std::unique_ptr<child_process>> busy;
    for (int i = 0; i < 2; ++i)
        busy.push_back(std::make_unique<child_process>(std::vector<std::string>{"/bin/sh", "-c", "while :; do :; done"}));
    std::mt19937 random(std::random_device{}());
    std::vector<long> close_ms;
    for (int run = 0; run < closes; ++run) {
        start({QUARNELO_BINARY});
        const auto launched = clock_type::now();
        const auto window = window_titled("Quarnelo");
        ASSERT_TRUE(window) << "run " << run;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3000));
        ASSERT_EQ(desktop->command_for(*window, "kill"), 0) << "run " << run;
        const auto sent = clock_type::now();
        const int status = program->wait_exit(30s);
        ASSERT_EQ(status, 0) << "run " << run << ", closed "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(sent - launched).count()
                             << " ms after launch";
        close_ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(program->exit_time() - sent).count());
        EXPECT_LT(close_ms.back(), 1500) << "run " << run << ": the close was ignored";
    }
    for (auto& loop : busy)
        kill(loop->pid(), SIGKILL);
    std::sort(close_ms.begin(), close_ms.end());
    std::printf("%zu closes: median %ld ms, slowest %ld ms, %ld over 100 ms\n", close_ms.size(),
                close_ms[close_ms.size() / 2], close_ms.back(),
                static_cast<long>(std::count_if(close_ms.begin(), close_ms.end(), [](long ms) { return ms > 100; })));
}

// Where the window cannot be shown, the run does not go on unseen: with a
// driver that reaches no display, the window is refused in one line, and
// without a front end named the run falls back as with no display.
TEST_F(wayland_window, no_reachable_display_is_said_not_run_invisibly) {
    auto environment = desktop->environment();
    environment["WAYLAND_DISPLAY"] = "no-such-display";
    program = std::make_unique<child_process>(desktop->command({GUI_PROGRAM, "keys", "--window"}), environment);
    const int status = program->wait_exit(30s);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "it ran on";
    EXPECT_NE(program->errors().find("no-such-display"), std::string::npos);
    EXPECT_EQ(program->errors().find("keys ready"), std::string::npos);
}

// A Wayland display with no way to show our window: SDL 2.26 makes every
// Wayland window an EGL surface, so here EGL is made to fail to load. The
// window is refused at start, before the program runs, and the run goes
// where it goes with no display; with X there too, it opens through X.
class unshowable : public wayland_window {
protected:
    std::map<std::string, std::string> no_egl() const {
        auto environment = desktop->environment();
        environment["SDL_VIDEO_EGL_DRIVER"] = "/nonexistent/libEGL.so.1";
        return environment;
    }
};

TEST_F(unshowable, window_asked_for_is_refused_in_one_line) {
    program = std::make_unique<child_process>(desktop->command({GUI_PROGRAM, "keys", "--window"}), no_egl());
    EXPECT_EQ(program->wait_exit(30s), 1);
    const std::string errors = program->errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("Wayland display"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("keys ready"), std::string::npos) << errors;
}

TEST_F(unshowable, no_front_end_named_falls_back_as_with_no_display) {
    program = std::make_unique<child_process>(desktop->command({GUI_PROGRAM, "keys"}), no_egl());
    ASSERT_TRUE(program->wait_for_line("keys ready", 30s));
    EXPECT_NE(program->errors().find("; running "), std::string::npos) << "the fallback did not say why";
    EXPECT_TRUE(desktop->windows().empty()) << desktop->window_list();
    kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_exit(30s), 0);
}

TEST_F(unshowable, with_an_x_display_beside_it_the_window_opens_there) {
    x_session x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)";
    auto environment = no_egl();
    environment["DISPLAY"] = x.display();
    program = std::make_unique<child_process>(desktop->command({GUI_PROGRAM, "keys"}), environment);
    ASSERT_TRUE(program->wait_for_line("keys ready", 30s));
    EXPECT_TRUE(x.wait_for_window("Untitled", 60s, [this] { return program->running(); })) << x.window_list();
    EXPECT_EQ(program->errors().find("; running "), std::string::npos) << "it fell back further than X";
    kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_exit(30s), 0);
}

}  // namespace
