#include "bench/benchmark.hpp"

#include "bench/counting_loop.hpp"

namespace quarnelo {

using namespace screen_runtime;

driver_variables* driver_inspection = nullptr;

namespace {

constexpr std::int32_t text_segment = -18432;  // B800h as a signed 16-bit value
constexpr float progress_divisor = 100;

void publish(const driver_variables& variables) {
    if (driver_inspection)
        *driver_inspection = variables;
}

[[gnu::cold, gnu::noinline]] void handle_events(std::uint32_t statement,
                                                const driver_variables& variables) {
    publish(variables);
    check_events(statement);
}

}  // namespace

void run_benchmark() {
    set_extended_precision();
    install_arithmetic_fault_handler();

    // Plain locals, so the optimiser may keep them in registers through the
    // sweep; the event path gets a copy.
    double start_time = 0, end_time = 0;
    float pass = 0, byte_value = 0, offset = 0, read_back = 0;
    Text key_text;
    const auto variables = [&] {
        return driver_variables{start_time, end_time, pass, byte_value, offset, read_back, key_text};
    };
    // Inlined by force: the test sits three times in the innermost loop.
    const auto test = [&](std::uint32_t statement) QUARNELO_INLINE {
        if (events_pending()) [[unlikely]]
            handle_events(statement, variables());
    };

    set_window_title("Quarnelo");                                        // 1
    test(1);
    select_screen_mode(0);                                               // 2
    test(2);
    clear_screen();
    test(2);
    test(3);                                                             // 3
    test(4);                                                             // 4
    start_time = read_time_of_day();                                     // 5
    test(5);
    select_segment(text_segment);                                        // 6
    test(6);
    print_text("Quarnelo [Windows]");                                    // 7
    end_line();
    test(7);
    print_text("Every byte value 0-255 is written to rows 5-23 of the text page");  // 8
    end_line();
    test(8);
    print_text("and read back, 10000 times; the result is the time in seconds.");   // 9
    end_line();
    test(9);
    print_text("Progress: 0 %");                                         // 10
    end_line();
    test(10);

    counting_loop(pass, 1, 10000, 1, [&]() QUARNELO_INLINE {                               // 11
        test(11);
        counting_loop(byte_value, 0, 255, 1, [&]() QUARNELO_INLINE {                       // 12
            test(12);
            counting_loop(offset, 640, 3679, 1, [&]() QUARNELO_INLINE {                    // 13
                test(13);
                const std::int32_t value = round_to_integer(byte_value);  // 14
                write_byte(round_to_integer(offset), value);
                test(14);
                read_back = static_cast<float>(read_byte(round_to_integer(offset)));  // 15
                test(15);
            });                                                          // 16
        });
        set_cursor(4, 11);                                               // 17
        test(17);
        print_text(single_text(static_cast<float>(static_cast<long double>(pass) / progress_divisor)) +
                   Text(" "));
        print_text("%   ");
        end_line();
        test(17);
    });                                                                  // 18

    end_time = read_time_of_day();                                       // 19
    test(19);
    set_cursor(4, 1);                                                    // 20
    test(20);
    print_text("Result:");
    print_text(double_text(static_cast<double>(static_cast<long double>(end_time) - start_time)) +
               Text(" "));
    print_text("        ");
    end_line();
    test(20);

    for (;;) {
        test(21);                                                        // 21
        key_text = read_key();                                           // 22
        test(22);
        if (!key_text.empty())                                           // 23
            break;
        test(23);
    }
    publish(variables());
    end_program();
}

}  // namespace quarnelo
