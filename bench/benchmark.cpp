// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/benchmark.hpp"

#include "bench/counting_loop.hpp"
#include "screen_runtime/core/extended.hpp"
#include "screen_runtime/runtime.hpp"

namespace quarnelo {

using namespace screen_runtime;

driver_variables* driver_inspection = nullptr;

namespace {

constexpr std::int32_t text_segment = -18432;  // B800h as a signed 16-bit value
constexpr float progress_divisor = 100;

// Offsets per loop test in the sweep's innermost loop (perf/run.sh times
// other values side by side: --compilers "gcc gcc-k8").
#ifndef QUARNELO_SWEEP_GROUP
#define QUARNELO_SWEEP_GROUP 1
#endif
constexpr int sweep_group = QUARNELO_SWEEP_GROUP;

void publish(const driver_variables& variables) {
    if (driver_inspection)
        *driver_inspection = variables;
}

[[gnu::cold, gnu::noinline]] void handle_events(std::uint32_t statement,
                                                const driver_variables& variables) {
    publish(variables);
    check_events(statement);
}

// The sweep's event path: the counters come as values (singles, or the loops'
// exact whole numbers), made singles only here, so the sweep never keeps
// them in memory or converts them for it.
template <class Pass, class ByteValue, class Offset>
[[gnu::cold, gnu::noinline]] void handle_sweep_events(std::uint32_t statement, const driver_variables& v,
                                                      Pass pass, ByteValue byte_value, Offset offset,
                                                      std::int32_t read_back) {
    driver_variables now = v;
    now.pass = static_cast<float>(pass);
    now.byte_value = static_cast<float>(byte_value);
    now.offset = static_cast<float>(offset);
    now.read_back = static_cast<float>(read_back);
    handle_events(statement, now);
}

SCREEN_RUNTIME_HOT inline void test(std::uint32_t statement, const driver_variables& variables) {
    if (events_pending()) [[unlikely]]
        handle_events(statement, variables);
}

// Statements 1-10: the screen and the banner.
void opening_statements(driver_variables& v) {
    set_window_title("Quarnelo");                                        // 1
    test(1, v);
    select_screen_mode(0);                                               // 2
    test(2, v);
    clear_screen();
    test(2, v);
    test(3, v);                                                          // 3
    test(4, v);                                                          // 4
    v.start_time = read_time_of_day();                                   // 5
    test(5, v);
    select_segment(text_segment);                                        // 6
    test(6, v);
    print_text("Quarnelo [Windows]");                                    // 7
    end_line();
    test(7, v);
    print_text("Every byte value 0-255 is written to rows 5-23 of the text page");  // 8
    end_line();
    test(8, v);
    print_text("and read back, 10000 times; the result is the time in seconds.");   // 9
    end_line();
    test(9, v);
    print_text("Progress: 0 %");                                         // 10
    end_line();
    test(10, v);
}

// Statements 11-18: the sweep. The counters are plain locals, so the
// optimiser may keep them in registers; the event path gets a copy.
// The innermost loop is under 64 bytes; this file is built with every loop
// aligned to 64 (see QUARNELO_LOOP_ALIGNMENT), so it sits in one line.
[[gnu::noinline]] void sweep(driver_variables& v) {
    float pass = v.pass, byte_value = v.byte_value, offset = v.offset;
    // read_back only ever receives a byte read back (and starts at 0), so the
    // sweep keeps that integer and makes it a single only where it is seen.
    std::int32_t read_back = static_cast<std::int32_t>(v.read_back);
    counting_loop(pass, 1, 10000, 1, [&](auto pass_now) SCREEN_RUNTIME_HOT {                    // 11
        const auto test = [&](std::uint32_t statement) SCREEN_RUNTIME_HOT {
            if (events_pending()) [[unlikely]]
                handle_sweep_events(statement, v, pass_now, byte_value, offset, read_back);
        };
        test(11);
        // Statements 12-16 call nothing out of line but the event path, which
        // refreshes the window, so the window's copy stays exact throughout.
        memory_window window;
        const event_flag events;
        counting_loop(byte_value, 0, 255, 1, [&](auto byte_now) SCREEN_RUNTIME_HOT {          // 12
            const auto check = [&](std::uint32_t statement, auto offset_now) SCREEN_RUNTIME_HOT {
                if (events.pending()) [[unlikely]] {
                    handle_sweep_events(statement, v, pass_now, byte_now, offset_now, read_back);
                    window.refresh();
                }
            };
            check(12, offset);
            counting_loop<sweep_group>(offset, 640, 3679, 1, [&](auto offset_now) SCREEN_RUNTIME_HOT {  // 13
                check(13, offset_now);
                const std::int32_t value = window.round_to_integer(byte_now);  // 14
                window.write_byte(window.round_to_integer(offset_now), value);
                check(14, offset_now);
                read_back = window.read_byte(window.round_to_integer(offset_now));  // 15
                check(15, offset_now);
            });                                                          // 16
        });
        set_cursor(4, 11);                                               // 17
        test(17);
        print_text(single_text(extended_quotient(static_cast<float>(pass_now), progress_divisor)) +
                   Text(" "));
        print_text("%   ");
        end_line();
        test(17);
    });                                                                  // 18
    v.pass = pass;
    v.byte_value = byte_value;
    v.offset = offset;
    v.read_back = static_cast<float>(read_back);
}

// Statements 19-23: the result, then the wait for a key.
[[noreturn]] void closing_statements(driver_variables& v) {
    v.end_time = read_time_of_day();                                     // 19
    test(19, v);
    set_cursor(4, 1);                                                    // 20
    test(20, v);
    print_text("Result:");
    print_text(double_text(extended_difference(v.end_time, v.start_time)) +
               Text(" "));
    print_text("        ");
    end_line();
    test(20, v);

    for (;;) {
        test(21, v);                                                     // 21
        v.key_text = read_key();                                         // 22
        test(22, v);
        if (!v.key_text.empty())                                         // 23
            break;
        test(23, v);
    }
    publish(v);
    end_program();
}

}  // namespace

void run_benchmark() {
    set_extended_precision();
    install_arithmetic_fault_handler();
    driver_variables variables;
    opening_statements(variables);
    sweep(variables);
    closing_statements(variables);
}

}  // namespace quarnelo
