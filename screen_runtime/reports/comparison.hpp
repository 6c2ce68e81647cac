// SPDX-License-Identifier: GPL-2.0-or-later
// --compare OLD.json NEW.json: whether NEW's results differ from OLD's, from
// two reports of the same program and front end (one run or a series each).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace screen_runtime::comparison {

// The measured values of a report: a series' counted runs that ended well
// (warm-up runs are left out), or a single run's; the series' "measure"
// where it names one, else the program's own result in seconds where it
// showed one, else the run's wall time. Empty
// (with `error` set) when the report holds none.
std::vector<double> measured_values(const nlohmann::json& report, std::string& error);

// Empty when the two can be compared; else why not: another schema version,
// program or front end.
std::string why_not_comparable(const nlohmann::json& old_report, const nlohmann::json& new_report);

struct options {
    std::string old_path, new_path;
    std::optional<double> fail_if_slower_percent;  // --fail-if-slower=PERCENT
};

// Reads both files and prints the comparison on standard output. The status:
// 0; 1 when a file cannot be read or compared (said on standard error), or
// when NEW is slower with significance by more than fail_if_slower_percent.
int compare_files(const options& wanted, const char* program_name);

// The text compare_files prints for two sets of values, for the tests.
struct outcome {
    std::string text;
    bool slower_beyond_limit = false;
};
outcome compare_values(const std::vector<double>& old_values, const std::vector<double>& new_values,
                       std::optional<double> fail_if_slower_percent);

}  // namespace screen_runtime::comparison
