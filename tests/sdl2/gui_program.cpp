// SPDX-License-Identifier: GPL-2.0-or-later
// A small program on the runtime for the window tests. It marks what it does
// on standard error, one line each, so a test can act at the right moment.
//   keys      reports each key-queue entry ("key CC SS text HH ..") until 'q';
//             't' sets a title; a heartbeat line and screen counter show it runs
//   fail      raises failure 5 at statement 14, then waits for a key
//   critical  divides an integer by zero
//   pattern   shows tests/sdl2/pattern_page.hpp's page, reports keys as
//             "keys" does until 'q'
// Every mode ends with the runtime's end step.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/program.hpp"
#include "screen_runtime/runtime.hpp"
#include "tests/sdl2/pattern_page.hpp"
#include "tests/programs/integer_division.hpp"

namespace {

using namespace screen_runtime;

const char* mode = "keys";

void mark(const std::string& line) {
    const std::string text = line + "\n";
    write_all(2, text.data(), text.size());
}

void test(std::uint32_t statement) {
    if (events_pending())
        check_events(statement);
}

// The entry at the queue's head, read before read_key takes it.
std::string describe_next_key() {
    const std::uint16_t head = detail::peek_word(detail::key_head_address);
    char text[64];
    std::snprintf(text, sizeof text, "key %02X %02X text", detail::peek(detail::bios_data + head),
                  detail::peek(detail::bios_data + head + 1u));
    return text;
}

void wait_for_key(std::uint32_t statement) {
    mark("key wait");
    while (read_key().empty()) {
        test(statement);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void key_loop() {
    auto last_beat = std::chrono::steady_clock::now();
    for (int counter = 0;; ++counter) {
        test(20);
        // Described only once queued, so the entry read is the one read_key takes.
        const bool queued = detail::queued_keys() > 0;
        std::string line = queued ? describe_next_key() : "";
        const Text key = queued ? read_key() : Text();
        if (!key.empty()) {
            for (std::size_t i = 0; i < key.size(); ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", key[i]);
                line += hex;
            }
            mark(line);
            if (key == Text("q"))
                return;
            if (key == Text("t"))
                set_window_title("Caf\x82 time");
        }
        set_cursor(3, 1);
        print_text(single_text(static_cast<float>(counter)));
        if (std::chrono::steady_clock::now() - last_beat > std::chrono::milliseconds(50)) {
            last_beat = std::chrono::steady_clock::now();
            mark("beat");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Reports keys until 'q', the page left as it is.
void pattern_loop() {
    for (int cell = 0; cell < 2000; ++cell) {
        write_byte(cell * 2, quarnelo::testing::pattern_character(cell));
        write_byte(cell * 2 + 1, quarnelo::testing::pattern_attribute(cell));
    }
    test(21);
    mark("pattern ready");
    for (;;) {
        test(22);
        const bool queued = detail::queued_keys() > 0;
        const std::string line = queued ? describe_next_key() : "";
        if (queued) {
            const Text key = read_key();
            mark(line);
            if (key == Text("q"))
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void run() {
    install_arithmetic_fault_handler();
    clear_screen();
    select_segment(0xB800);
    print_text(Text("Window test: ") + Text(mode));
    end_line();
    test(1);
    if (std::strcmp(mode, "keys") == 0) {
        mark("keys ready");
        key_loop();
    } else if (std::strcmp(mode, "fail") == 0) {
        mark("box");
        raise_failure(5);
        test(14);
        mark("continued");
        wait_for_key(15);
    } else if (std::strcmp(mode, "pattern") == 0) {
        pattern_loop();
    } else if (std::strcmp(mode, "critical") == 0) {
        mark("dividing");
        volatile int zero = 0;
        print_text(single_text(static_cast<float>(quarnelo::testing::divide_integers(1, zero))));
        mark("no fault");
    }
    mark("end prompt");
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    // The mode comes first; the rest is the runtime's own command line.
    if (argc > 1 && argv[1][0] != '-') {
        mode = argv[1];
        argv[1] = argv[0];
        return run_program(argc - 1, argv + 1, run);
    }
    return run_program(argc, argv, run);
}
