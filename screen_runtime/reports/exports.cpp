// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/reports/exports.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace screen_runtime::exports {
namespace {

using nlohmann::json;

// Where a report does not say how fine its clock is, a millisecond.
constexpr double default_resolution = 1e-3;

// Gives nothing for a non-object, a missing field, null or a non-number, so callers need no checks
// of their own. Integers are accepted and converted.
std::optional<double> number_at(const json& object, const char* name) {
    if (!object.is_object())
        return std::nullopt;
    const auto field = object.find(name);
    if (field == object.end() || !field->is_number())
        return std::nullopt;
    return field->get<double>();
}

// These figures sit one level down, in the run's "machine" object; number_at deals with a
// "machine" that is not an object.
std::optional<double> machine_number(const json& run, const char* name) {
    const auto machine = run.find("machine");
    return machine == run.end() ? std::nullopt : number_at(*machine, name);
}

// A run's figures, as every table shows them.
struct row {
    std::string run;  // its number, or the summary's name
    // An empty optional means the report has no such figure. It becomes a blank cell and is left
    // out of means, never counted as 0.
    std::optional<double> result, wall, user, system, share;
    std::string end;
};

// Without a "runs" array the report itself is the one run, named "1". Otherwise warm-up and failed
// runs are dropped by the same tests as measured_values in comparison.cpp uses; keep the two in
// step, or tables and comparisons will count different runs.
std::vector<row> counted_runs(const json& report) {
    std::vector<row> rows;
    const auto one = [](const json& run, std::string name) {
        row r;
        r.run = std::move(name);
        r.result = number_at(run, "result_seconds");
        r.wall = machine_number(run, "wall_seconds");
        r.user = machine_number(run, "user_seconds");
        r.system = machine_number(run, "system_seconds");
        r.share = machine_number(run, "share");
        if (const auto end = run.find("end"); end != run.end() && end->is_string())
            r.end = end->get<std::string>();
        return r;
    };
    const auto runs = report.find("runs");
    if (runs == report.end() || !runs->is_array()) {
        rows.push_back(one(report, "1"));
        return rows;
    }
    for (const json& run : *runs) {
        if (!run.is_object() || run.value("warmup", false))
            continue;
        const auto failure = run.find("failure");
        if (failure != run.end() && !failure->is_null())
            continue;
        const auto number = run.find("run");
        // The run's own number is preferred, so gaps left by dropped runs stay visible. The
        // fallback counts the rows kept so far: after one skipped warm-up, the first kept run is
        // "1".
        rows.push_back(one(run, number != run.end() ? number->dump() : std::to_string(rows.size() + 1)));
    }
    return rows;
}

// The member pointer picks the column. Rows without the figure count neither in the sum nor in the
// divisor: 2, nothing and 4 give 3, not 2. With no figure at all the result is empty, which avoids
// dividing by zero.
std::optional<double> mean_of(const std::vector<row>& rows, std::optional<double> row::*field) {
    double sum = 0;
    std::size_t count = 0;
    for (const row& r : rows)
        if (r.*field) {
            sum += *(r.*field);
            ++count;
        }
    return count ? std::optional<double>(sum / static_cast<double>(count)) : std::nullopt;
}

std::vector<row> summary_rows(const json& report, const std::vector<row>& runs) {
    std::vector<row> rows;
    if (!report.contains("runs"))
        return rows;
    // Each name is both the key looked up in the report and the row's label, and markdown_of tests
    // for "standard_deviation", so renaming one affects all three.
    for (const char* name : {"mean", "standard_deviation", "median", "min", "max"}) {
        row r;
        r.run = name;
        r.result = number_at(report, name);
        // Result figures are taken from the report, but the machine columns are averaged here from
        // the counted rows. Only the mean row gets them; in the other summary rows they stay
        // blank.
        if (std::string(name) == "mean") {
            r.wall = mean_of(runs, &row::wall);
            r.user = mean_of(runs, &row::user);
            r.system = mean_of(runs, &row::system);
            r.share = mean_of(runs, &row::share);
        }
        rows.push_back(r);
    }
    return rows;
}

// A missing value gives an empty string, which leaves a table cell blank.
std::string fixed(std::optional<double> value, int decimals) {
    if (!value)
        return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    return text;
}

// Full precision for machines: a CSV is read back, not looked at.
std::string exact(std::optional<double> value) {
    return value ? json(*value).dump() : std::string();
}

// A resolution of zero or less passes through here and is dealt with in decimals_for.
double resolution_of(const json& report) {
    return number_at(report, "result_resolution_seconds").value_or(default_resolution);
}

}  // namespace

int decimals_for(double resolution_seconds) {
    if (!(resolution_seconds > 0))
        return 3;
    // The ceiling picks enough decimals to reach the clock's step: 0.005 gives 2.30, so 3. The
    // small subtraction keeps rounding noise in the logarithm from lifting an exact power of ten
    // to one decimal more. The clamp gives 0 for a step of 10 seconds and at most 9 for very fine
    // ones.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(resolution_seconds) - 1e-9)), 0, 9);
}

std::string summary_lines(const json& report) {
    // The mean stands for the whole summary: without a numeric one there is nothing to show, and
    // the caller gets an empty string.
    const std::optional<double> mean = number_at(report, "mean");
    if (!mean)
        return {};
    const int d = decimals_for(resolution_of(report));
    const std::vector<row> runs = counted_runs(report);
    const std::optional<double> sigma = number_at(report, "standard_deviation");
    const std::optional<double> user = mean_of(runs, &row::user), system = mean_of(runs, &row::system);
    // CPU times come from the system's own clock, which is finer than the
    // program's: shown to the millisecond.
    std::string text = "  Time (mean ± σ):     " + fixed(mean, d) + " s ± " + (sigma ? fixed(sigma, d) + " s" : "n/a");
    // The bracket appears only when both means exist, so a half-filled pair is never printed.
    if (user && system)
        text += "    [User: " + fixed(user, 3) + " s, System: " + fixed(system, 3) + " s]";
    text += "\n  Median:              " + fixed(number_at(report, "median"), d) + " s";
    text += "\n  Range (min … max):   " + fixed(number_at(report, "min"), d) + " s … " +
            fixed(number_at(report, "max"), d) + " s    " + std::to_string(runs.size()) +
            (runs.size() == 1 ? " run" : " runs") + "\n";
    return text;
}

std::string csv_of(const json& report) {
    const std::vector<row> runs = counted_runs(report);
    std::string text = "run,result_seconds,wall_seconds,user_seconds,system_seconds,share,end\n";
    // The order here must match the header line. Blank figures keep their commas, so each row has
    // seven columns: a median row reads "median,4.34,,,,,".
    const auto add = [&text](const row& r) {
        text += r.run + "," + exact(r.result) + "," + exact(r.wall) + "," + exact(r.user) + "," + exact(r.system) +
                "," + exact(r.share) + "," + r.end + "\n";
    };
    for (const row& r : runs)
        add(r);
    for (const row& r : summary_rows(report, runs))
        add(r);
    return text;
}

std::string markdown_of(const json& report) {
    const int d = decimals_for(resolution_of(report));
    const std::vector<row> runs = counted_runs(report);
    std::string text =
        "| Run | Result [s] | Wall [s] | User [s] | System [s] | Share of a core |\n"
        "|:---|---:|---:|---:|---:|---:|\n";
    // Only the result column follows the program's clock resolution; the machine figures have
    // three decimals whatever it is. The name is passed separately so that summary rows can be
    // bold without changing the row.
    const auto add = [&](const row& r, const std::string& name) {
        text += "| " + name + " | " + fixed(r.result, d) + " | " + fixed(r.wall, 3) + " | " + fixed(r.user, 3) +
                " | " + fixed(r.system, 3) + " | " + fixed(r.share, 3) + " |\n";
    };
    for (const row& r : runs)
        add(r, r.run);
    for (const row& r : summary_rows(report, runs))
        add(r, "**" + (r.run == "standard_deviation" ? std::string("σ") : r.run) + "**");
    return text;
}

}  // namespace screen_runtime::exports
