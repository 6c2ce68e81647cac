// SPDX-License-Identifier: GPL-2.0-or-later
// A program shaped like the benchmark for the run reports' tests, in a
// fraction of its time: "Progress: N %" on row 4 pass by pass, then
// "Result: X" there, the key wait and the end prompt. Its result and
// progress readers are the benchmark's kind. Set by the environment:
//   RESULT_VALUES   "1.5,2.5,4": the result of the 1st, 2nd, 3rd run
//   RESULT_COUNTER  a file that counts the runs (one byte appended per run)
//   RESULT_PASSES, RESULT_PASS_MS   passes and milliseconds per pass (20, 10)
//   RESULT_SLOW_RUN  this run (1-based) takes 100 times as many passes
//   RESULT_CRASH_RUN this run ends by SIGABRT in its sweep
// It marks "phase sweep N" on standard error as run N's passes begin.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/reports/program.hpp"
#include "screen_runtime/runtime.hpp"

namespace {

using namespace screen_runtime;

double shown_value = 0;  // program thread; read after the run has been joined

long number_from(const char* name, long otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::atol(text) : otherwise;
}

// This run's number, counting the runs that came before it.
long this_run() {
    const char* counter = std::getenv("RESULT_COUNTER");
    if (!counter)
        return 1;
    long before = 0;
    {
        std::ifstream in(counter, std::ios::binary);
        for (char c; in.get(c);)
            ++before;
    }
    std::ofstream(counter, std::ios::binary | std::ios::app) << 'x';
    return before + 1;
}

double value_of_run(long run) {
    std::vector<double> values;
    std::stringstream list(std::getenv("RESULT_VALUES") ? std::getenv("RESULT_VALUES") : "1");
    for (std::string item; std::getline(list, item, ',');)
        values.push_back(std::stod(item));
    return values[static_cast<std::size_t>(run - 1) % values.size()];
}

void test(std::uint32_t statement) {
    if (events_pending())
        check_events(statement);
}

void result_run() {
    const long run = this_run();
    long passes = number_from("RESULT_PASSES", 20);
    if (run == number_from("RESULT_SLOW_RUN", 0))
        passes *= 100;
    const long pass_ms = number_from("RESULT_PASS_MS", 10);
    clear_screen();
    test(1);
    print_text("Result program");
    end_line();
    set_cursor(4, 1);
    print_text("Progress: 0 %");
    end_line();
    test(2);
    const std::string mark = "phase sweep " + std::to_string(run) + "\n";
    write_all(2, mark.data(), mark.size());
    for (long pass = 1; pass <= passes; ++pass) {
        test(3);
        if (run == number_from("RESULT_CRASH_RUN", 0) && pass == passes / 2)
            std::abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(pass_ms));
        set_cursor(4, 11);
        print_text(single_text(static_cast<float>(pass) * 100.0f / static_cast<float>(passes)) + Text(" "));
        print_text("%   ");
        end_line();
        test(4);
    }
    shown_value = value_of_run(run);
    set_cursor(4, 1);
    print_text("Result:");
    print_text(double_text(shown_value) + Text(" "));
    print_text("        ");
    end_line();
    for (;;) {
        test(5);
        if (!read_key().empty())
            break;
        test(6);
    }
    end_program();
}

std::optional<program_result> shown_result(const page_characters& page) {
    if (!page.row(4).starts_with("Result:"))
        return std::nullopt;
    return program_result{shown_value, page.row(4)};
}

std::optional<program_progress> shown_progress(const page_characters& page) {
    const std::string row = page.row(4);
    if (!row.starts_with("Progress:"))
        return std::nullopt;
    return program_progress{std::lround(std::strtod(row.c_str() + 9, nullptr) * 100), 10000};
}

const program_identity identity{"result_program", "0.1", "A short program with a result.\n", "", "", ""};

}  // namespace

int main(int argc, char** argv) {
    return reports::run_program(argc, argv, result_run, identity, program_reporting{shown_result, shown_progress});
}
