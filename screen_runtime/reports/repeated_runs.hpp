// SPDX-License-Identifier: GPL-2.0-or-later
// --runs N: the whole program N times, each run in a fresh process of this
// executable, then the spread of the results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/core/scaling.hpp"
#include "screen_runtime/program_identity.hpp"
#include "screen_runtime/reports/run_report.hpp"

namespace screen_runtime {

struct repeat_request {
    long runs = 0;
    const frontend_bootstrap* chosen = nullptr;  // null: headless
    reports::destinations to;
    window_options window;  // passed on to each run's window
    // Whether the program shows a result in seconds: then that is a run's
    // measure, and a run that ends without one has failed; else its wall time.
    bool shows_result = false;
};

// Runs them one after another and reports each result, then mean ± standard
// deviation, median, min and max. A close request (Ctrl+C, a signal) is
// passed on to the running child and ends the series with what was measured,
// status 0; a run that fails ends it too, named, with status 1.
int run_repeatedly(const repeat_request& request, const program_identity& identity);

// The statistics of a set of results; the standard deviation is the sample's
// (n - 1), absent for fewer than two.
struct spread {
    std::size_t count = 0;
    double mean = 0;
    std::optional<double> standard_deviation;
    double median = 0;
    double min = 0;
    double max = 0;
};
std::optional<spread> spread_of(std::vector<double> values);

// One argument as Windows programs split their command line back into
// arguments (the C library's and CommandLineToArgvW's rules alike): quoted
// when empty or holding blanks or quotes, its quotes and the backslashes
// before them escaped. Not for the program's name, the first word, which
// follows simpler rules. UTF-8 in, UTF-8 out: only ASCII characters matter.
std::string quoted_command_line_argument(std::string_view argument);

// A Windows process's exit code in words: "it crashed: access violation
// (0xC0000005)" for the processor's and the system's faults, "it ended with
// status N" for a program's own.
std::string describe_windows_exit(std::uint32_t code);

}  // namespace screen_runtime
