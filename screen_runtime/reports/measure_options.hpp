// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's options for warm-up runs, exports and comparisons, and
// what a run or a series does with them once its report is made.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace screen_runtime::measures {

struct measure_options {
    long warmup = 0;                              // --warmup=N: runs shown first, not counted
    std::optional<std::string> export_csv;        // --export-csv=PATH
    std::optional<std::string> export_markdown;   // --export-markdown=PATH
    std::optional<std::string> compare_old;       // --compare OLD NEW
    std::optional<std::string> compare_new;       //   (NEW: the operand after it)
    std::optional<double> fail_if_slower;         // --fail-if-slower=PERCENT
    bool exports() const { return export_csv || export_markdown; }
};

// The long options this adds; each takes a value.
inline constexpr const char* option_names[] = {"warmup", "export-csv", "export-markdown", "compare",
                                               "fail-if-slower"};
bool is_option(std::string_view name);

// Takes one of them with its value; "" or why the value is wrong.
std::string take_option(std::string_view name, const std::string& value, measure_options& into);

// What is wrong with them together, given the --runs count (0: none), or "".
std::string check_options(const measure_options& options, long runs);

// The lines --help gives them.
extern const char* const help_text;

// Writes the exports asked for from a finished report (the JSON text): each
// through `write_file(path, text)`, which says itself why a write failed.
// False when one failed.
using file_writer = bool (*)(const std::string& path, const std::string& text, const char* program_name);
bool write_exports(const measure_options& options, const std::string& report_text, file_writer write_file,
                   const char* program_name);

}  // namespace screen_runtime::measures
