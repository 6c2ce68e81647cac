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
    // A null `chosen` becomes --headless, the same reading that headless_child makes, so the
    // option and the streams set up for the child agree.
    std::vector<std::string> arguments{std::string("--") + (request.chosen ? request.chosen->name : "headless")};
    // A scale of 0 or less puts no --scale on the command line at all.
    if (request.window.scale > 0)
        arguments.push_back("--scale=" + std::to_string(request.window.scale));
    if (request.window.fullscreen)
        arguments.emplace_back("--fullscreen");
    // The option and its file are two separate arguments, unquoted here: the POSIX side hands each
    // over as its own argv entry, and the Windows side quotes each one while joining them.
    arguments.insert(arguments.end(), {"--result-file", result_file});
    return arguments;
}

// Decides whether the child gets a pipe with one key as its input and has its page thrown away, so
// it must hold for a null `chosen` as well as for the front end named "headless".
bool headless_child(const repeat_request& request) {
    return !request.chosen || std::strcmp(request.chosen->name, "headless") == 0;
}

// A child that ended with status 0: its report, read back from `text`, tells
// how the run went.
void read_child_report(const std::string& text, bool shows_result, run_outcome& outcome) {
    json::object report = json::parsed(text);
    // Text that does not parse and valid JSON of another kind, such as a bare number, both stop
    // here, with `report` and `seconds` left unset.
    if (report.is_discarded() || !report.is_object()) {
        outcome.failure = text.empty() ? "it left no result (it ended at once, e.g. on a critical error)"
                                       : "its result could not be read: it is not a JSON object";
        return;
    }
    // The measure is taken before the ending is judged, so a closed or failed run may carry one
    // too; run_series decides whether it counts.
    if (const auto seconds = report.find(shows_result ? "result_seconds" : "wall_seconds");
        seconds != report.end() && seconds->is_number())
        outcome.seconds = seconds->get<double>();
    const auto end = report.find("end");
    const std::string end_text = end != report.end() && end->is_string() ? end->get<std::string>() : "";
    // The move comes after the last use of the iterators into `report`; `end_text` is a copy and
    // stays good.
    outcome.report = std::move(report);
    // A close is no failure, even without a measure. A missing "end", or one that is not a string,
    // reads as empty text and falls through to the failure that quotes it.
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
    // Six significant digits: 12.3456789 gives "12.3457 s" and 0.5 gives "0.5 s".
    std::snprintf(text, sizeof text, "%.6g s", value);
    return text;
}

// A run's entry in the series' report: the fields of its own report that
// say how it went, and why it failed.
json::object run_json(const run_outcome& run) {
    json::object out = json::object::object();
    out["run"] = run.number;
    // Each entry has the same keys, null where the run left no report or its report lacks the
    // field, so a reader need not test for their presence.
    for (const char* name : {"date_time", "end", "exit_status", "result_seconds", "result_text", "wall_seconds",
                             "cpu_seconds"}) {
        // `run` is const, so the subscript below cannot add a missing key: the key has to be known
        // to exist first.
        const bool has = run.report && run.report->contains(name);
        out[name] = has ? (*run.report)[name] : json::object(nullptr);
    }
    out["failure"] = run.failure.empty() ? json::object(nullptr) : json::object(run.failure);
    return out;
}

}  // namespace

std::string quoted_command_line_argument(std::string_view argument) {
    // Backslashes alone need no quoting: C:\a\b passes unchanged.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    // Backslashes are plain except before a quote, where each pair is one
    // backslash: so those before a quote, and before the closing one, double.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            // Held back until the next character shows whether they stand before a quote.
            ++backslashes;
            continue;
        }
        // Two for each backslash held, and one more to escape the quote itself: a\"b has one
        // before its quote and comes out with three.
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
    // The table goes first because it holds a code below the range tested next: 0x80000003 would
    // otherwise be reported as a plain status, 2147483651.
    for (const auto& k : known)
        if (k.code == code)
            return std::string("it crashed: ") + k.words + " (" + hex + ")";
    // Codes from here up have both top bits set, which marks an error in Windows status values; a
    // program's own exit codes are normally small.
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
    // Sorting the by-value copy serves min, max and median, and leaves the caller's run order
    // alone.
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const std::size_t middle = values.size() / 2;
    // With 1, 2, 3, 10 `middle` is 2 and the median is (2 + 3) / 2 = 2.5; with 1, 2, 3 it is 1 and
    // the median is 2.
    s.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    double sum = 0;
    for (const double v : values)
        sum += v;
    s.mean = sum / static_cast<double>(values.size());
    // A single value would divide by zero below. For 1, 2, 3, 10 the mean is 4, the squares add up
    // to 50, and the deviation is the root of 50 / 3, about 4.08.
    if (values.size() >= 2) {
        double squares = 0;
        for (const double v : values)
            squares += (v - s.mean) * (v - s.mean);
        s.standard_deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    }
    return s;
}

namespace {

// What a series did: every run tried, the measures of those that counted,
// and why it ended before its last run, if it did.
struct series {
    std::chrono::system_clock::time_point started;
    std::vector<run_outcome> outcomes;
    std::vector<double> results;
    // run_series returns as soon as it sets this or `stopped`, so at most one of them is true.
    bool failed = false;
    bool stopped = false;  // by a close
};

// The runs one after another until the last, a failure or a close; each
// measure printed on `lines` as it comes.
void run_series(const child_runs::executable_path& executable, const repeat_request& request,
                const program_identity& identity, std::FILE* lines, series& done) {
    for (long number = 1; number <= request.runs; ++number) {
        // A close that arrives between runs ends the series without an entry for the run that
        // never began.
        if (the_host().close_requested()) {
            done.stopped = true;
            return;
        }
        // The entry is made before the child starts, so a run that cannot be started is still
        // listed with its failure. The reference holds because nothing else is added during this
        // pass.
        run_outcome& run = done.outcomes.emplace_back();
        run.number = number;
        run_child(executable, request, run);
        // A failed run's measure is left out of the statistics, though its report may hold one.
        if (run.seconds && run.failure.empty()) {
            done.results.push_back(*run.seconds);
            std::fprintf(lines, "run %ld of %ld: %s\n", number, request.runs, format_seconds(*run.seconds).c_str());
            // Without the flush, lines sent to a file or pipe would sit in the buffer until much
            // later.
            std::fflush(lines);
        }
        // Tested before `closed`: a run that was closed and also failed makes the series a failed
        // one.
        if (!run.failure.empty()) {
            done.failed = true;
            std::fprintf(stderr, "%s: run %ld of %ld failed: %s\n", identity.name, number, request.runs,
                         run.failure.c_str());
            return;
        }
        if (run.closed) {
            done.stopped = true;
            // A closed run that did give a measure has already been counted and printed above.
            if (!run.seconds)
                std::fprintf(lines, "run %ld of %ld: closed before its result\n", number, request.runs);
            return;
        }
    }
}

void print_spread(std::FILE* lines, const std::optional<spread>& s) {
    if (!s) {
        std::fprintf(lines, "no run was measured\n");
        return;
    }
    std::fprintf(lines, "%zu %s: mean %s", s->count, s->count == 1 ? "run" : "runs", format_seconds(s->mean).c_str());
    if (s->standard_deviation)
        std::fprintf(lines, " ± %s (standard deviation)", format_seconds(*s->standard_deviation).c_str());
    std::fprintf(lines, ", median %s, min %s, max %s\n", format_seconds(s->median).c_str(),
                 format_seconds(s->min).c_str(), format_seconds(s->max).c_str());
}

// The series' report: its context, each run, and the spread.
json::object series_report(const repeat_request& request, const program_identity& identity, const series& done,
                           const std::optional<spread>& s) {
    // Reads one plain field of the spread through a member pointer, or gives null when no run was
    // measured.
    const auto or_null = [&s](double spread::*field) { return s ? json::object((*s).*field) : json::object(nullptr); };
    json::object out = json::object::object();
    reports::add_context(out, identity, request.chosen ? request.chosen->name : "headless", done.started);
    out["runs_requested"] = request.runs;
    // Can be less than the entries in "runs": if run 3 of 5 fails, 5 were requested, 2 measured
    // and 3 listed.
    out["runs_measured"] = done.results.size();
    out["measure"] = request.shows_result ? "result_seconds" : "wall_seconds";
    out["stopped"] = done.failed    ? json::object("failed")
                     : done.stopped ? json::object("closed")
                                    : json::object(nullptr);
    // Set before the loop so that a series without runs gives an empty list.
    out["runs"] = json::object::array();
    for (const run_outcome& run : done.outcomes)
        out["runs"].push_back(run_json(run));
    out["mean"] = or_null(&spread::mean);
    // Needs its own test, since it is also absent when just one run was measured.
    out["standard_deviation"] = s && s->standard_deviation ? json::object(*s->standard_deviation) : json::object(nullptr);
    out["median"] = or_null(&spread::median);
    out["min"] = or_null(&spread::min);
    out["max"] = or_null(&spread::max);
    return out;
}

}  // namespace

int run_repeatedly(const repeat_request& request, const program_identity& identity) {
    // Checked before the first run, so that a bad destination does not cost a whole series.
    if (request.to.result_file && !reports::result_file_usable(*request.to.result_file, identity.name))
        return 1;
    const auto executable = own_executable();
    if (executable.empty()) {
        std::fprintf(stderr, "%s: --runs: this program's own file cannot be found to run it again\n",
                     identity.name);
        return 1;
    }
    series done;
    done.started = std::chrono::system_clock::now();
    // Without --json the lines are the output; with it, standard output holds
    // the object alone and the lines go to standard error as they come.
    std::FILE* lines = request.to.on_standard_output() ? stderr : stdout;
    run_series(executable, request, identity, lines, done);
    if (done.stopped)
        std::fprintf(stderr, "%s: stopped after %zu of %ld runs\n", identity.name, done.results.size(), request.runs);
    // Also done after a failure or a close: the runs measured until then still get their spread.
    const std::optional<spread> s = spread_of(done.results);
    print_spread(lines, s);
    bool delivered = true;
    // Output is buffered, so a full disk may show only at the flush; the error flag catches writes
    // that failed earlier.
    if (lines == stdout && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::fprintf(stderr, "%s: write error: %s\n", identity.name, std::strerror(errno));
        delivered = false;
    }
    if (request.to.wanted())
        delivered = reports::deliver(request.to, json::text_of(series_report(request, identity, done, s)), identity.name) &&
                    delivered;
    // A close alone leaves the status at 0.
    return done.failed || !delivered ? 1 : 0;
}

}  // namespace screen_runtime
