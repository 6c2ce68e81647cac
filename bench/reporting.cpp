// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/reporting.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "bench/benchmark.hpp"
#include "screen_runtime/core/extended.hpp"

namespace quarnelo {
namespace {

using screen_runtime::page_characters;

constexpr int progress_row = 4;  // "Progress: 45.6 %", then "Result: 6.5"
constexpr long passes = 10000;   // the sweep's count; the percentage is pass / 100

// Written by the driver before each event check and before its end, so after
// the run it holds the variables as they were when the program ended.
driver_variables final_variables;

std::optional<screen_runtime::program_result> shown_result(const page_characters& page) {
    const std::string row = page.row(progress_row);
    if (!row.starts_with("Result:"))
        return std::nullopt;  // ended before statement 20 showed it
    // Statement 20's value, formed as it forms it, before it became text.
    return screen_runtime::program_result{
        screen_runtime::extended_difference(final_variables.end_time, final_variables.start_time), row};
}

std::optional<screen_runtime::program_progress> shown_progress(const page_characters& page) {
    const std::string row = page.row(progress_row);
    if (!row.starts_with("Progress:"))
        return std::nullopt;
    char* end = nullptr;
    const double percent = std::strtod(row.c_str() + 9, &end);
    if (end == row.c_str() + 9 || !(percent >= 0 && percent <= 100))
        return std::nullopt;
    return screen_runtime::program_progress{std::lround(percent * passes / 100), passes};
}

}  // namespace

screen_runtime::program_reporting benchmark_reporting() {
    driver_inspection = &final_variables;
    return {shown_result, shown_progress};
}

}  // namespace quarnelo
