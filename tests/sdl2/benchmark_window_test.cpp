// SPDX-License-Identifier: GPL-2.0-or-later
// The real quarnelo binary in a window on a private X server, seen from the
// X server's side: title, size, the sweep, the final picture, the end prompt.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

#include "tests/sdl2/cells.hpp"
#include "tests/sdl2/x_session.hpp"
#include "tests/support/child_process.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

constexpr auto hang_guard = std::chrono::seconds(600);

// The first cell of rows 5-23 that shows no value v in attribute v, give or
// take a few values between its character and its attribute; none if all do.
std::optional<std::pair<int, int>> misfit_sweep_cell(const screenshot& shot, bool blink_visible) {
    for (int row = 5; row <= 23; ++row)
        for (int column = 1; column <= 80; ++column) {
            bool fits = false;
            // Sampled without a lock while the sweep passes a value in
            // microseconds, a cell may pair a character with the attribute
            // of a neighbouring value.
            for (int v = 0; v < 256 && !fits; ++v)
                for (int c = v - 4; c <= v + 4 && !fits; ++c)
                    fits = cell_shows(shot, row, column, static_cast<std::uint8_t>(c & 255),
                                              static_cast<std::uint8_t>(v), blink_visible);
            if (!fits)
                return std::pair{row, column};
        }
    return std::nullopt;
}

int colours_in_sweep_rows(const screenshot& shot) {
    std::set<std::uint32_t> colours;
    for (int y = 4 * 16; y < 23 * 16; ++y)
        for (int x = 0; x < shot.width; ++x)
            colours.insert(shot.at(x, y));
    return static_cast<int>(colours.size());
}

class benchmark_window : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)"; }
    // Whatever failed, the program's own account of it.
    void TearDown() override {
        if (HasFailure() && program_)
            ADD_FAILURE() << "the program's standard error:\n" << program_->errors_now();
    }

    child_process& start() {
        program_ = std::make_unique<child_process>(std::vector<std::string>{QUARNELO_BINARY},
                                                   std::map<std::string, std::string>{{"DISPLAY", x.display()}});
        return *program_;
    }

    // The program's window, once its title says it started; on failure says
    // what the server shows and what the program said.
    std::optional<x_window> window_of(child_process& quarnelo) {
        auto window = x.wait_for_window("Quarnelo", 60s, [&] { return quarnelo.running(); });
        if (!window)
            ADD_FAILURE() << "no window titled Quarnelo; program " << (quarnelo.running() ? "running" : "ended")
                          << "; windows:\n" << x.window_list() << "stderr: " << quarnelo.errors_now();
        return window;
    }

    x_session x;
    std::unique_ptr<child_process> program_;
};

TEST_F(benchmark_window, shows_the_sweep_the_result_and_the_end_prompt_then_exits_0) {
    child_process& quarnelo = start();
    const auto window = window_of(quarnelo);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 640);
    EXPECT_EQ(window->height, 400);

    // While the sweep runs: glyphs and colours of the values being written.
    // A frame sampled while the housekeeping thread was preempted in the
    // middle of a cell may pair values further apart, so one odd shot is
    // taken again; a wrong glyph or colour shows in every shot.
    int sweep_shots = 0;
    int misfits_in_a_row = 0;
    for (const auto until = std::chrono::steady_clock::now() + hang_guard;; ) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "no sweep picture with colours";
        const screenshot shot = x.shoot(*window);
        ASSERT_EQ(shot.width, 640);
        if (read_row(shot, 4, 0x07).starts_with("Result: "))
            break;  // the sweep ended before a colourful picture: checked below anyway
        const auto misfit = misfit_sweep_cell(shot, true);
        if (misfit && misfit_sweep_cell(shot, false)) {
            ASSERT_LT(++misfits_in_a_row, 3) << "rows 5-23 show something other than the sweep's values, "
                                             << "first at row " << misfit->first << " column " << misfit->second;
            continue;
        }
        misfits_in_a_row = 0;
        if (colours_in_sweep_rows(shot) >= 2 && ++sweep_shots >= 2)
            break;
    }
    EXPECT_GE(sweep_shots, 2) << "the sweep ended too fast to be seen";

#if defined(QUARNELO_SANITIZED)
    // Instrumented, the whole sweep takes many minutes on a loaded machine:
    // the result and the end are the plain build's to show; here the run is
    // closed, as a user closes it.
    x.key(*window, "alt+F4");
    EXPECT_EQ(quarnelo.wait_exit(60s), 0) << quarnelo.errors();
    return;
#endif

    // After the sweep: the banner, the result and rows 5-23 in light grey.
    screenshot shot;
    std::string result;
    for (const auto until = std::chrono::steady_clock::now() + hang_guard;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "no result line";
        shot = x.shoot(*window);
        result = read_row(shot, 4, 0x07);
        if (result.starts_with("Result: "))
            break;
        std::this_thread::sleep_for(500ms);
    }
    std::array<std::string, 25> rows{
        "Quarnelo [Windows]", "Every byte value 0-255 is written to rows 5-23 of the text page",
        "and read back, 10000 times; the result is the time in seconds.", result};
    auto cells = page_with(rows);
    for (std::size_t at = 4 * 160; at < 23 * 160; at += 2)
        cells[at] = cells[at + 1] = 0xFF;
    std::this_thread::sleep_for(200ms);  // the result line is drawn in one frame; take a settled one
    shot = x.shoot(*window);
    EXPECT_EQ(differing_pixels(shot, expected_picture(cells.data())), 0) << "result line: " << result;

    // A key ends the wait; the end step shows its prompt on row 25.
    x.key(*window, "space");
    bool prompted = false;
    for (const auto until = std::chrono::steady_clock::now() + 60s; !prompted && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
        prompted = read_row(x.shoot(*window), 25, 0x07) == "Press any key to continue";
    }
    EXPECT_TRUE(prompted) << "row 25: " << read_row(x.shoot(*window), 25, 0x07);
    rows[24] = "Press any key to continue";
    cells = page_with(rows);
    for (std::size_t at = 4 * 160; at < 23 * 160; at += 2)
        cells[at] = cells[at + 1] = 0xFF;
    EXPECT_EQ(differing_pixels(x.shoot(*window), expected_picture(cells.data())), 0);

    x.key(*window, "space");
    EXPECT_EQ(quarnelo.wait_exit(60s), 0) << quarnelo.errors();
}

// The close requests that end the run during the sweep, all with status 0.
class closing_the_sweep : public benchmark_window, public ::testing::WithParamInterface<const char*> {};

TEST_P(closing_the_sweep, ends_the_run_with_status_0) {
    child_process& quarnelo = start();
    const auto window = window_of(quarnelo);
    ASSERT_TRUE(window);
    // The sweep shows its progress once the program has started, which on
    // a loaded machine (or under a sanitizer) may take a second or more.
    std::string progress;
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         !progress.starts_with("Progress:") && std::chrono::steady_clock::now() < until;) {
        progress = read_row(x.shoot(*window), 4, 0x07);
        ASSERT_FALSE(progress.starts_with("Result:")) << "the sweep ended before it could be closed";
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(progress.starts_with("Progress:")) << "row 4: " << progress << "; stderr: " << quarnelo.errors_now();
    const std::string how = GetParam();
    if (how == "TERM")
        kill(quarnelo.pid(), SIGTERM);
    else
        x.key(*window, how);
    EXPECT_EQ(quarnelo.wait_exit(60s), 0) << quarnelo.errors();
}

INSTANTIATE_TEST_SUITE_P(keys_and_signal, closing_the_sweep,
                         ::testing::Values("alt+F4", "ctrl+Pause", "ctrl+Scroll_Lock", "TERM"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
