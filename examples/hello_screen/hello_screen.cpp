// SPDX-License-Identifier: GPL-2.0-or-later
// The smallest program on the text-screen runtime: it opens the screen,
// prints a line, waits for a key and ends.
#include <chrono>
#include <thread>

#include "screen_runtime/reports/program.hpp"
#include "screen_runtime/runtime.hpp"

namespace {

const screen_runtime::program_identity identity{
    "hello_screen",
    "1.0",
    "Prints a greeting on an emulated PC colour text screen and waits for a key.\n",
    "Copyright (C) 2026 The Quarnelo developers.",
    "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/old-licenses/gpl-2.0.html>.\n",
    "",
};

void hello() {
    using namespace screen_runtime;
    set_window_title("Hello");
    clear_screen();
    set_cursor(12, 30);
    print_text("Hello, text screen!");
    set_cursor(14, 30);
    print_text("Press a key.");
    // read_key never waits; the event check answers a close or a pause.
    for (std::uint32_t statement = 1; read_key().empty(); ++statement) {
        check_events(statement);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    end_program();
}

}  // namespace

// Through the reports' entry: with no result of its own to show, a run of
// --runs is measured by its wall time, with its CPU time beside it.
int main(int argc, char** argv) { return screen_runtime::reports::run_program(argc, argv, hello, identity); }
