// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's operations one by one: the sweep's byte operations, rounding
// and the event test, the progress line's text operations, and the copy of
// the text page the tick refresh makes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/state.hpp"
#include "screen_runtime/runtime.hpp"

namespace {

using namespace screen_runtime;

constexpr std::int32_t text_segment = -18432;  // B800h

// A fresh runtime with no front end, the window on the text page.
void fresh_runtime() {
    detail::reset_runtime(nullptr);
    select_segment(text_segment);
}

void BM_WriteByte(benchmark::State& state) {
    fresh_runtime();
    std::int32_t offset = 640, value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(offset);
        write_byte(offset, value);
        offset = offset == 3679 ? 640 : offset + 1;
        value = (value + 1) & 0xFF;
    }
}
BENCHMARK(BM_WriteByte);

void BM_ReadByte(benchmark::State& state) {
    fresh_runtime();
    std::int32_t offset = 640;
    for (auto _ : state) {
        benchmark::DoNotOptimize(offset);
        benchmark::DoNotOptimize(read_byte(offset));
        offset = offset == 3679 ? 640 : offset + 1;
    }
}
BENCHMARK(BM_ReadByte);

// The form the sweep uses: a window held in a local.
void BM_WindowWriteRead(benchmark::State& state) {
    fresh_runtime();
    memory_window window;
    std::int32_t offset = 640, value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(offset);
        window.write_byte(offset, value);
        benchmark::DoNotOptimize(window.read_byte(offset));
        offset = offset == 3679 ? 640 : offset + 1;
        value = (value + 1) & 0xFF;
    }
}
BENCHMARK(BM_WindowWriteRead);

void BM_RoundToInteger(benchmark::State& state) {
    fresh_runtime();
    double value = 2.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(round_to_integer(value));
    }
}
BENCHMARK(BM_RoundToInteger);

void BM_EventsPending(benchmark::State& state) {
    fresh_runtime();
    for (auto _ : state)
        benchmark::DoNotOptimize(events_pending());
}
BENCHMARK(BM_EventsPending);

// The form the sweep uses: the flag's address held in a local.
void BM_EventFlag(benchmark::State& state) {
    fresh_runtime();
    const event_flag events;
    for (auto _ : state)
        benchmark::DoNotOptimize(events.pending());
}
BENCHMARK(BM_EventFlag);

// The progress line of every pass: cursor, number text, two prints, line end.
void BM_PrintTextEndLine(benchmark::State& state) {
    fresh_runtime();
    const Text progress(" 12.34 "), percent("%   ");
    for (auto _ : state) {
        set_cursor(4, 11);
        print_text(progress);
        print_text(percent);
        end_line();
    }
}
BENCHMARK(BM_PrintTextEndLine);

void BM_SingleText(benchmark::State& state) {
    float value = 12.34f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(single_text(value));
    }
}
BENCHMARK(BM_SingleText);

void BM_DoubleText(benchmark::State& state) {
    double value = 11.7578125;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(double_text(value));
    }
}
BENCHMARK(BM_DoubleText);

// What the housekeeping thread takes from the page on every tick.
void BM_CopyTextPage(benchmark::State& state) {
    fresh_runtime();
    std::uint8_t cells[4000];
    for (auto _ : state) {
        detail::copy_text_page(cells);
        benchmark::DoNotOptimize(cells);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyTextPage);

}  // namespace
