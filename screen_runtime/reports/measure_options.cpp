// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/reports/measure_options.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <locale>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "screen_runtime/reports/exports.hpp"

namespace screen_runtime::measures {

// Takes the measuring options one by one, checks them together, and after the run writes the
// exports they ask for. take_option() stores each value in a measure_options; check_options() must
// wait until the command line is read, since it looks at combinations; write_exports() needs the
// finished report text. Both checking steps return a message for the user, empty when all is well.
// The second report of a comparison is an operand, so it is stored by the caller and not here.
const char* const help_text =
    "      --warmup=N   with --runs: N runs first, shown but not counted\n"
    "      --export-csv=PATH       the runs and their summary as CSV in PATH\n"
    "      --export-markdown=PATH  the same as a Markdown table\n"
    "      --compare OLD.json NEW.json  compare two reports (--json, --result-file):\n"
    "                   the change of the median result with a confidence interval,\n"
    "                   a rank test's p-value and a verdict; runs nothing\n"
    "      --fail-if-slower=PERCENT  with --compare: exit 1 when NEW is slower, with\n"
    "                   significance, by more than PERCENT\n";

bool is_option(std::string_view name) {
    for (const char* known : option_names)
        if (name == known)
            return true;
    return false;
}

namespace {

// The whole text as a number, whatever the C locale says of the decimal
// point. A C++ library without floating-point from_chars (the WebAssembly
// one) reads it through a stream in the classic locale instead.
std::optional<double> read_double(const std::string& text) {
    double value = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so that "5x" is refused and not read as 5.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
#else
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    // The stream would skip leading blanks, which from_chars does not, so they are refused by
    // hand. The peek refuses anything left after the number.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || !(in >> value) || in.peek() != EOF)
        return std::nullopt;
#endif
    return value;
}

}  // namespace

std::string take_option(std::string_view name, const std::string& value, measure_options& into) {
    if (name == "warmup") {
        long count = -1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        // The sign is looked at as a character because "-0" would otherwise pass as 0. The test
        // for an empty value stands before value[0].
        if (error != std::errc() || end != value.data() + value.size() || count < 0 || count > 1000000 ||
            value.empty() || value[0] == '+' || value[0] == '-')
            return "invalid number of warm-up runs '" + value + "' (a whole number from 0 to 1000000)";
        into.warmup = count;
    } else if (name == "fail-if-slower") {
        const std::optional<double> read = read_double(value);
        const double percent = read.value_or(-1);
        // "inf" and "nan" can be read as numbers, so they are refused here; a NaN would slip past
        // the comparison with 0.
        if (!read || !std::isfinite(percent) || percent < 0)
            return "invalid percentage '" + value + "' (a number, 0 or more, as in 5 or 2.5)";
        into.fail_if_slower = percent;
    } else if (value.empty()) {
        // This stands after the two numeric options, whose own messages cover an empty value, and
        // so speaks for the ones that take a path.
        return "option '--" + std::string(name) + "' needs a file name, not an empty one";
    } else if (name == "export-csv") {
        into.export_csv = value;
    } else if (name == "export-markdown") {
        into.export_markdown = value;
    } else if (name == "compare") {
        into.compare_old = value;
    }
    return {};
}

std::string check_options(const measure_options& options, long runs) {
    // An explicit --warmup=0 passes without --runs, being the same as the default.
    if (options.warmup > 0 && runs == 0)
        return "option '--warmup' needs '--runs'";
    if (options.fail_if_slower && !options.compare_old)
        return "option '--fail-if-slower' needs '--compare'";
    // Callers rely on this: after an empty answer, compare_old being set means compare_new is set
    // too.
    if (options.compare_old && !options.compare_new)
        return "option '--compare' needs two reports: --compare OLD.json NEW.json";
    if (options.compare_old && (runs > 0 || options.exports()))
        return "option '--compare' runs nothing: it takes no '--runs' or exports";
    return {};
}

bool write_exports(const measure_options& options, const std::string& report_text, file_writer write_file,
                   const char* program_name) {
    if (!options.exports())
        return true;
    // With exceptions turned off, text that is not JSON comes back as a discarded value.
    const nlohmann::json report = nlohmann::json::parse(report_text, nullptr, false);
    if (report.is_discarded())
        return false;  // the report is ours: never so
    bool written = true;
    if (options.export_csv)
        written = write_file(*options.export_csv, exports::csv_of(report), program_name) && written;
    // The write stands before "&& written" so that a failed CSV does not keep the Markdown from
    // being written.
    if (options.export_markdown)
        written = write_file(*options.export_markdown, exports::markdown_of(report), program_name) && written;
    return written;
}

}  // namespace screen_runtime::measures
