// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/reports/comparison.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "screen_runtime/reports/statistics.hpp"

namespace screen_runtime::comparison {
namespace {

using nlohmann::json;

// The measure of one run's report (or a series' entry for it): the one the
// series names, else the program's result, else the wall time.
std::optional<double> run_measure(const json& run, const std::string& named) {
    // With no name given, the first pass looks nowhere and the loop goes on to result_seconds,
    // then wall_seconds. With a name given, the first pass decides alone: a missing or non-numeric
    // field returns nothing, so one series never mixes two different measures.
    for (const std::string& name : {named, std::string("result_seconds"), std::string("wall_seconds")}) {
        const auto field = name.empty() ? run.end() : run.find(name);
        if (field != run.end() && field->is_number())
            return field->get<double>();
        if (!named.empty())
            return std::nullopt;  // the series says which: no other stands in
    }
    return std::nullopt;
}

// A missing field and a null one both read as "none", so two reports that both lack a field agree
// on it. Other types are compared by their JSON text: a schema_version of 2 becomes "2".
std::string text_field(const json& report, const char* name) {
    const auto field = report.find(name);
    if (field == report.end() || field->is_null())
        return "none";
    return field->is_string() ? field->get<std::string>() : field->dump();
}

bool read_report(const std::string& path, json& into, const char* program_name) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: --compare: cannot read '%s': %s\n", program_name, path.c_str(),
                     std::strerror(errno));
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The false argument turns parse exceptions off; bad JSON comes back as a discarded value,
    // which the next check must catch before anything uses it.
    into = json::parse(text.str(), nullptr, false);
    if (into.is_discarded() || !into.is_object()) {
        std::fprintf(stderr, "%s: --compare: '%s' is not a report (not one JSON object)\n", program_name,
                     path.c_str());
        return false;
    }
    return true;
}

std::string percent(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f %%", 100 * fraction);
    return text;
}

std::string describe(const std::vector<double>& values) {
    char text[96];
    std::snprintf(text, sizeof text, "%zu %s, median %.6g s", values.size(), values.size() == 1 ? "run" : "runs",
                  statistics::median(values));
    return text;
}

}  // namespace

// Once a "runs" array is present it alone supplies the values, even when empty; the report's top
// level is measured only without one. The error is written on failure and left untouched
// otherwise, so callers should go by whether the result is empty.
std::vector<double> measured_values(const json& report, std::string& error) {
    std::vector<double> values;
    const auto measure = report.find("measure");
    const std::string named = measure != report.end() && measure->is_string() ? measure->get<std::string>() : "";
    if (const auto runs = report.find("runs"); runs != report.end() && runs->is_array()) {
        for (const json& run : *runs) {
            // The object test must come first, because value() throws on anything that is not an
            // object.
            if (!run.is_object() || run.value("warmup", false))
                continue;
            const auto failure = run.find("failure");
            if (failure != run.end() && !failure->is_null())
                continue;
            // A run without a usable measure is passed over, not an error, so there may be fewer
            // values than counted runs.
            if (const std::optional<double> value = run_measure(run, named))
                values.push_back(*value);
        }
    } else if (const std::optional<double> value = run_measure(report, named)) {
        values.push_back(*value);
    }
    if (values.empty())
        error = "it holds no measured run";
    // One value at or below zero rejects the whole report; the comparison speaks of ratios to a
    // median, which need positive times. Written as !(v > 0), the test catches NaN too.
    for (const double v : values)
        if (!(v > 0)) {
            error = "it holds a measure that is not a positive number of seconds";
            // Clearing invalidates the iterators of the loop around it, so the break has to follow
            // at once.
            values.clear();
            break;
        }
    return values;
}

// Fields are checked in table order and only the first difference is told. Schema versions 1 and 2
// give "different schema versions (1 and 2)", whatever the programs are.
std::string why_not_comparable(const json& old_report, const json& new_report) {
    static constexpr struct {
        const char* field;
        const char* what;
    } kept[] = {{"schema_version", "schema versions"}, {"program", "programs"}, {"front_end", "front ends"}};
    for (const auto& k : kept) {
        const std::string a = text_field(old_report, k.field), b = text_field(new_report, k.field);
        if (a != b)
            return std::string("the two reports are of different ") + k.what + " (" + a + " and " + b +
                   "), so their results do not compare";
    }
    return {};
}

outcome compare_values(const std::vector<double>& old_values, const std::vector<double>& new_values,
                       std::optional<double> fail_if_slower_percent) {
    // The two calls take their samples in opposite order, OLD first here and NEW first in the rank
    // test. Keep each as it is: the sign of the change is read below as NEW against OLD.
    const statistics::median_change change = statistics::change_of_medians(old_values, new_values);
    const statistics::rank_test test = statistics::mann_whitney_u(new_values, old_values);
    const statistics::verdict found = statistics::judge(change, test);
    outcome result;
    char line[256];
    result.text += "OLD: " + describe(old_values) + "\nNEW: " + describe(new_values) + "\n";
    // The resample count and the seed are plain text in this format, so a change to the bootstrap
    // must be repeated here. The same buffer serves every later line, so each must be appended
    // before the next is formatted.
    std::snprintf(line, sizeof line,
                  "Change of the median: %s (95 %% confidence interval %s to %s; bootstrap, 10000 resamples, seed 1)\n",
                  percent(change.change).c_str(), percent(change.confidence.low).c_str(),
                  percent(change.confidence.high).c_str());
    result.text += line;
    std::snprintf(line, sizeof line, "Mann-Whitney U: %g, p = %.4g (%s)\n", test.u, test.p,
                  test.exact ? "exact" : "normal approximation");
    result.text += line;
    // Each case must fill the buffer. A new verdict without a case would leave the Mann-Whitney
    // line in it, to be appended a second time.
    switch (found) {
    case statistics::verdict::slower:
        // The change is a fraction of OLD's median, so 1 + change is the ratio: 0.05 prints as
        // "1.05 times" here and as "+5.00 %" above.
        std::snprintf(line, sizeof line, "Verdict: NEW is slower, %.3g times OLD's median\n", 1 + change.change);
        break;
    case statistics::verdict::faster:
        std::snprintf(line, sizeof line, "Verdict: NEW is faster, %.3g times OLD's median\n", 1 + change.change);
        break;
    case statistics::verdict::no_difference:
        // The hint counts both sides together: 4 and 3 runs make 7 and show it, 4 and 4 make 8 and
        // do not.
        std::snprintf(line, sizeof line, "Verdict: no difference the data can show%s\n",
                      old_values.size() + new_values.size() < 8
                          ? " (with this few runs even a real one may not show: use --runs 5 or more on each side)"
                          : "");
        break;
    }
    result.text += line;
    // The optional is tested for presence, so a limit of 0 still applies. The comparison is
    // strict, and a large change without a slower verdict does not count: with a limit of 5, a
    // change of 0.06 found slower fails, one of exactly 5 % passes.
    if (fail_if_slower_percent && found == statistics::verdict::slower &&
        100 * change.change > *fail_if_slower_percent) {
        result.slower_beyond_limit = true;
        std::snprintf(line, sizeof line, "NEW is slower by more than %g %%\n", *fail_if_slower_percent);
        result.text += line;
    }
    return result;
}

int compare_files(const options& wanted, const char* program_name) {
    json old_report, new_report;
    // OLD is read first, and when that fails NEW is not opened, so only one message appears.
    if (!read_report(wanted.old_path, old_report, program_name) ||
        !read_report(wanted.new_path, new_report, program_name))
        return 1;
    if (const std::string why = why_not_comparable(old_report, new_report); !why.empty()) {
        std::fprintf(stderr, "%s: --compare: %s\n", program_name, why.c_str());
        return 1;
    }
    std::string error;
    const std::vector<double> old_values = measured_values(old_report, error);
    if (old_values.empty()) {
        std::fprintf(stderr, "%s: --compare: '%s': %s\n", program_name, wanted.old_path.c_str(), error.c_str());
        return 1;
    }
    const std::vector<double> new_values = measured_values(new_report, error);
    if (new_values.empty()) {
        std::fprintf(stderr, "%s: --compare: '%s': %s\n", program_name, wanted.new_path.c_str(), error.c_str());
        return 1;
    }
    const outcome result = compare_values(old_values, new_values, wanted.fail_if_slower_percent);
    // The text contains percent signs, so it goes out through fputs and never as a printf format.
    std::fputs(result.text.c_str(), stdout);
    // Output is buffered, so a full disk or closed pipe may show only at the flush; ferror also
    // catches a failure from an earlier write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", program_name, std::strerror(errno));
        return 1;
    }
    return result.slower_beyond_limit ? 1 : 0;
}

}  // namespace screen_runtime::comparison
