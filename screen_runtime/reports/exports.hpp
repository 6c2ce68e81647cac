// SPDX-License-Identifier: GPL-2.0-or-later
// A report as people and spreadsheets read it: the summary lines after a
// series, and the CSV and Markdown tables of --export-csv and
// --export-markdown, one row per counted run plus the summary. All of it is
// made from the report object itself, so a table never says what the JSON
// does not.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace screen_runtime::exports {

// The decimals worth showing of a time measured on a clock of this
// resolution (in seconds): 0.0549 gives 2, a microsecond 6.
int decimals_for(double resolution_seconds);

// "  Time (mean ± σ):     4.35 s ±  0.03 s    [User: 4.30 s, System: 0.01 s]"
// "  Median:               4.34 s"
// "  Range (min … max):    4.31 s …  4.40 s    5 runs"
// for a series report (nothing for one without measured runs).
std::string summary_lines(const nlohmann::json& report);

// One header line, a line per counted run, then the summary's lines (mean,
// standard deviation, median, min, max) in the same columns. A single-run
// report gives one run's line and no summary.
std::string csv_of(const nlohmann::json& report);
std::string markdown_of(const nlohmann::json& report);

}  // namespace screen_runtime::exports
