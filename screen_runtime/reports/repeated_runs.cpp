// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/reports/repeated_runs.hpp"
#include "screen_runtime/reports/repeated_runs_child.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "screen_runtime/core/host.hpp"

namespace screen_runtime {
namespace child_runs {

// What follows the executable on a child's command line: its front end and
// window's options, and the file for its report.
std::vector<std::string> child_arguments(const repeat_request& request, const std::string& result_file) {
    std::vector<std::string> arguments{std::string("--") + (request.chosen ? request.chosen->name : "headless")};
    if (request.window.scale > 0)
        arguments.push_back("--scale=" + std::to_string(request.window.scale));
    if (request.window.fullscreen)
        arguments.emplace_back("--fullscreen");
    arguments.insert(arguments.end(), {"--result-file", result_file});
    return arguments;
}

bool headless_child(const repeat_request& request) {
    return !request.chosen || std::strcmp(request.chosen->name, "headless") == 0;
}

// A child that ended with status 0: its report, read back from `text`, tells
// how the run went.
void read_child_report(const std::string& text, bool shows_result, run_outcome& outcome) {
    std::string error;
    outcome.report = json::parse(text, error);
    if (!outcome.report || outcome.report->type != json::value::kind::object) {
        outcome.report.reset();
        outcome.failure = text.empty() ? "it left no result (it ended at once, e.g. on a critical error)"
                                       : "its result could not be read: " + error;
        return;
    }
    if (const json::value* seconds = outcome.report->field(shows_result ? "result_seconds" : "wall_seconds");
        seconds && seconds->type == json::value::kind::number)
        outcome.seconds = seconds->numeric;
    const json::value* end = outcome.report->field("end");
    const std::string end_text = end && end->type == json::value::kind::string ? end->text : "";
    if (end_text == "closed") {
        outcome.closed = true;
    } else if (end_text == "failure declined") {
        outcome.failure = "it ended on a failure report answered No";
    } else if (end_text != "finished") {
        outcome.failure = "it ended as '" + end_text + "'";
    } else if (!outcome.seconds) {
        outcome.failure = shows_result ? "it finished without showing a result" : "it left no time";
    }
}

}  // namespace child_runs

namespace {

using namespace child_runs;

std::string format_seconds(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g s", value);
    return text;
}

std::string run_json(const run_outcome& run) {
    json::object_writer out(2);
    out.integer("run", run.number);
    const json::value* report = run.report ? &*run.report : nullptr;
    const auto copy = [&](const char* name) {
        const json::value* field = report ? report->field(name) : nullptr;
        out.raw(name, field ? json::write(*field, 3) : "null");
    };
    copy("date_time");
    copy("end");
    copy("exit_status");
    copy("result_seconds");
    copy("result_text");
    copy("wall_seconds");
    copy("cpu_seconds");
    out.text_or_null("failure", run.failure.empty() ? std::nullopt : std::optional<std::string>(run.failure));
    return out.finish();
}

}  // namespace

std::string quoted_command_line_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    // Backslashes are plain except before a quote, where each pair is one
    // backslash: so those before a quote, and before the closing one, double.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string describe_windows_exit(std::uint32_t code) {
    static constexpr struct {
        std::uint32_t code;
        const char* words;
    } known[] = {
        {0x80000003u, "a breakpoint"},
        {0xC0000005u, "access violation"},
        {0xC000001Du, "illegal instruction"},
        {0xC0000017u, "out of memory"},
        {0xC000008Cu, "array bounds exceeded"},
        {0xC000008Eu, "floating-point division by zero"},
        {0xC0000094u, "integer division by zero"},
        {0xC0000095u, "integer overflow"},
        {0xC0000096u, "privileged instruction"},
        {0xC00000FDu, "stack overflow"},
        {0xC000013Au, "ended by Ctrl+C"},
        {0xC0000135u, "a DLL it needs was not found"},
        {0xC0000139u, "a function it needs is missing from a DLL"},
        {0xC0000142u, "a DLL failed to start"},
        {0xC0000374u, "heap corruption"},
        {0xC0000409u, "ended at once by a security check or a fatal error (fail fast)"},
    };
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    for (const auto& k : known)
        if (k.code == code)
            return std::string("it crashed: ") + k.words + " (" + hex + ")";
    if (code >= 0xC0000000u)
        return std::string("it crashed with status ") + hex;
    if (code == 3)
        return "it ended with status 3 (an abort)";
    return "it ended with status " + std::to_string(code);
}

std::optional<spread> spread_of(std::vector<double> values) {
    if (values.empty())
        return std::nullopt;
    spread s;
    s.count = values.size();
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const std::size_t middle = values.size() / 2;
    s.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    double sum = 0;
    for (const double v : values)
        sum += v;
    s.mean = sum / static_cast<double>(values.size());
    if (values.size() >= 2) {
        double squares = 0;
        for (const double v : values)
            squares += (v - s.mean) * (v - s.mean);
        s.standard_deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    }
    return s;
}

int run_repeatedly(const repeat_request& request, const program_identity& identity) {
    if (request.to.result_file && !reports::result_file_usable(*request.to.result_file, identity.name))
        return 1;
    const auto executable = own_executable();
    if (executable.empty()) {
        std::fprintf(stderr, "%s: --runs: this program's own file cannot be found to run it again\n",
                     identity.name);
        return 1;
    }
    const auto started = std::chrono::system_clock::now();
    // Without --json the lines are the output; with it, standard output holds
    // the object alone and the lines go to standard error as they come.
    std::FILE* lines = request.to.on_standard_output() ? stderr : stdout;
    std::vector<run_outcome> outcomes;
    std::vector<double> results;
    const run_outcome* failed = nullptr;
    bool stopped = false;
    for (long number = 1; number <= request.runs; ++number) {
        if (the_host().close_requested()) {
            stopped = true;
            break;
        }
        run_outcome& run = outcomes.emplace_back();
        run.number = number;
        run_child(executable, request, run);
        if (run.seconds && run.failure.empty()) {
            results.push_back(*run.seconds);
            std::fprintf(lines, "run %ld of %ld: %s\n", number, request.runs, format_seconds(*run.seconds).c_str());
            std::fflush(lines);
        }
        if (!run.failure.empty()) {
            failed = &run;
            std::fprintf(stderr, "%s: run %ld of %ld failed: %s\n", identity.name, number, request.runs,
                         run.failure.c_str());
            break;
        }
        if (run.closed) {
            stopped = true;
            if (!run.seconds)
                std::fprintf(lines, "run %ld of %ld: closed before its result\n", number, request.runs);
            break;
        }
    }
    if (stopped)
        std::fprintf(stderr, "%s: stopped after %zu of %ld runs\n", identity.name, results.size(), request.runs);

    const std::optional<spread> s = spread_of(results);
    if (s) {
        std::fprintf(lines, "%zu %s: mean %s", s->count, s->count == 1 ? "run" : "runs", format_seconds(s->mean).c_str());
        if (s->standard_deviation)
            std::fprintf(lines, " ± %s (standard deviation)", format_seconds(*s->standard_deviation).c_str());
        std::fprintf(lines, ", median %s, min %s, max %s\n", format_seconds(s->median).c_str(),
                     format_seconds(s->min).c_str(), format_seconds(s->max).c_str());
    } else {
        std::fprintf(lines, "no run was measured\n");
    }
    bool delivered = true;
    if (lines == stdout && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::fprintf(stderr, "%s: write error: %s\n", identity.name, std::strerror(errno));
        delivered = false;
    }

    if (request.to.wanted()) {
        json::object_writer out;
        reports::add_context(out, identity, request.chosen ? request.chosen->name : "headless", started);
        out.integer("runs_requested", request.runs);
        out.integer("runs_measured", static_cast<long long>(results.size()));
        out.text("measure", request.shows_result ? "result_seconds" : "wall_seconds");
        out.raw("stopped", failed ? "\"failed\"" : stopped ? "\"closed\"" : "null");
        std::string runs = "[";
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            runs += (i ? ", " : "") + run_json(outcomes[i]);
        out.raw("runs", runs + "]");
        out.number_or_null("mean", s ? std::optional<double>(s->mean) : std::nullopt);
        out.number_or_null("standard_deviation", s ? s->standard_deviation : std::nullopt);
        out.number_or_null("median", s ? std::optional<double>(s->median) : std::nullopt);
        out.number_or_null("min", s ? std::optional<double>(s->min) : std::nullopt);
        out.number_or_null("max", s ? std::optional<double>(s->max) : std::nullopt);
        delivered = reports::deliver(request.to, out.finish(), identity.name) && delivered;
    }
    return failed || !delivered ? 1 : 0;
}

}  // namespace screen_runtime
