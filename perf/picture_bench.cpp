// SPDX-License-Identifier: GPL-2.0-or-later
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "screen_runtime/core/picture.hpp"

namespace {

// A busy page: every code and a spread of attributes, some blinking, so the
// measurement covers glyph lookups rather than a page of blanks.
std::vector<std::uint8_t> busy_page() {
    std::vector<std::uint8_t> cells(80 * 25 * 2);
    for (std::size_t i = 0; i < cells.size() / 2; ++i) {
        cells[2 * i] = static_cast<std::uint8_t>(i * 7);
        cells[2 * i + 1] = static_cast<std::uint8_t>(i * 13 + 0x17);
    }
    return cells;
}

void BM_BuildPicture(benchmark::State& state) {
    const std::vector<std::uint8_t> cells = busy_page();
    std::vector<std::uint32_t> pixels(screen_runtime::picture_width * screen_runtime::picture_height);
    bool blink_visible = true;
    for (auto _ : state) {
        screen_runtime::build_picture(cells.data(), blink_visible, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
        blink_visible = !blink_visible;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pixels.size() * sizeof(std::uint32_t)));
}
BENCHMARK(BM_BuildPicture);

}  // namespace
