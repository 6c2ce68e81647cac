// SPDX-License-Identifier: GPL-2.0-or-later
// One run of a series in a fresh process of this program: what the two
// systems share, and what each starts and waits for in its own way
// (repeated_runs_posix.cpp, repeated_runs_windows.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "screen_runtime/reports/json.hpp"
#include "screen_runtime/reports/repeated_runs.hpp"

namespace screen_runtime::child_runs {

// What one child run gave.
struct run_outcome {
    long number = 0;
    bool started = false;
    std::optional<json::object> report;  // the child's own report, when it wrote one
    std::optional<double> seconds;  // its measure: the result shown, else its wall time
    std::string failure;  // empty unless the run failed
    bool closed = false;  // ended by a close: the series stops after it
};

// The file this program runs from, as the system names it; empty when it
// cannot be found.
#ifdef _WIN32
using executable_path = std::wstring;
#else
using executable_path = std::string;
#endif
executable_path own_executable();

// Starts the run, waits for it, passing a close request on; fills `outcome`.
void run_child(const executable_path& executable, const repeat_request& request, run_outcome& outcome);

// Shared by both.
std::vector<std::string> child_arguments(const repeat_request& request, const std::string& result_file);
bool headless_child(const repeat_request& request);
void read_child_report(const std::string& text, bool shows_result, run_outcome& outcome);

}  // namespace screen_runtime::child_runs
