// SPDX-License-Identifier: GPL-2.0-or-later
// A small program on the runtime for the terminal tests, chosen by its first
// argument (the rest is the runtime's command line):
//   paint  fills the page with a known pattern of codes and colours
//   keys   shows every key-queue entry as "key <n>: <character> <scan>" on row 1
//   fail   raises failure 5, then shows "continued" and waits for a key
// Each ends with the runtime's end step, like the benchmark.
#include <cstdio>
#include <cstring>
#include <string>

#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/program.hpp"
#include "screen_runtime/runtime.hpp"
#include "tests/terminal/paint_pattern.hpp"

namespace {

using namespace screen_runtime;

const char* mode = "";

void test(std::uint32_t statement) {
    if (events_pending())
        check_events(statement);
}

void wait_for_key() {
    for (;;) {
        test(90);
        if (!read_key().empty())
            return;
    }
}

void paint() {
    select_segment(0xB800);
    for (int cell = 0; cell < 2000; ++cell) {
        const auto [code, attribute] = quarnelo::testing::pattern_cell(cell);
        write_byte(cell * 2, code);
        write_byte(cell * 2 + 1, attribute);
        test(10);
    }
    wait_for_key();
}

void show_keys() {
    print_text("keys ready");
    for (int count = 1;; ++count) {
        std::optional<detail::key_entry> entry;
        while (!(entry = detail::take_key())) {
            test(20);
            detail::yield_processor();
        }
        char line[40];
        std::snprintf(line, sizeof line, "key %d: %02X %02X   ", count, entry->character,
                      entry->scan_code);
        set_cursor(1, 1);
        print_text(line);
        if (entry->character == 'q')
            return;
    }
}

void fail() {
    print_text("before");
    end_line();
    raise_failure(5);
    test(14);
    print_text("continued");
    end_line();
    wait_for_key();
}

void probe() {
    clear_screen();
    if (std::strcmp(mode, "paint") == 0)
        paint();
    else if (std::strcmp(mode, "keys") == 0)
        show_keys();
    else if (std::strcmp(mode, "fail") == 0)
        fail();
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: terminal_probe paint|keys|fail [runtime options]\n", stderr);
        return 2;
    }
    mode = argv[1];
    argv[1] = argv[0];
    return run_program(argc - 1, argv + 1, probe);
}
