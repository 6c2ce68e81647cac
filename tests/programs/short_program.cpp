// SPDX-License-Identifier: GPL-2.0-or-later
// A short program on the runtime, shaped like the benchmark: banner, a sweep
// of a few passes, optionally a failure report, the key wait and the end
// prompt. It marks each phase on standard error so that a test can act in it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/reports/program.hpp"
#include "screen_runtime/runtime.hpp"

namespace {

using namespace screen_runtime;

void mark(const char* phase) {
    const std::string line = std::string("phase ") + phase + "\n";
    write_all(2, line.data(), line.size());
}

void test(std::uint32_t statement) {
    if (events_pending())
        check_events(statement);
}

void short_run() {
    mark("banner");
    set_window_title("Short");
    test(1);
    clear_screen();
    test(2);
    select_segment(0xB800);
    test(3);
    print_text("Short run");
    end_line();
    test(4);
    mark("sweep");
    const int passes = std::getenv("SHORT_PASSES") ? std::atoi(std::getenv("SHORT_PASSES")) : 40;
    for (int pass = 1; pass <= passes; ++pass) {
        test(5);
        for (int value = 0; value < 256; ++value) {
            test(6);
            for (int offset = 640; offset < 3680; ++offset) {
                test(7);
                write_byte(offset, value);
                test(8);
                (void)read_byte(offset);
                test(9);
            }
        }
        set_cursor(4, 1);
        print_text(Text("Pass") + single_text(static_cast<float>(pass)));
        end_line();
        test(10);
    }
    if (std::getenv("SHORT_FAIL")) {
        mark("box");
        raise_failure(5);
        test(11);
        mark("after box");
    }
    mark("key wait");
    for (;;) {
        test(12);
        if (!read_key().empty())
            break;
        test(13);
    }
    mark("end prompt");
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    // The runtime takes the close signals first thing; marking start-up after
    // that lets a test close the run during its start-up.
    detail::install_close_signals();
    mark("start-up");
    return reports::run_program(argc, argv, short_run);
}
