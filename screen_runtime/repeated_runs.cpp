// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/repeated_runs.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen_runtime/core/host.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace screen_runtime {
namespace {

// What one child run gave.
struct run_outcome {
    long number = 0;
    bool started = false;
    std::optional<json::value> report;  // the child's own report, when it wrote one
    std::optional<double> seconds;
    std::string failure;  // empty unless the run failed
    bool closed = false;  // ended by a close: the series stops after it
};

std::string format_seconds(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g s", value);
    return text;
}

#ifndef _WIN32

std::string own_executable() {
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0)
        return {};
    return std::string(path, static_cast<std::size_t>(size));
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the run, waits for it, passing a close request on; fills `outcome`.
void run_child(const std::string& executable, const repeat_request& request, run_outcome& outcome) {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory && *directory ? directory : "/tmp") + "/quarnelo-run-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int made = mkstemp(name.data());
    if (made < 0) {
        outcome.failure = std::string("no file for its result could be made in ") + (directory ? directory : "/tmp") +
                          ": " + std::strerror(errno);
        return;
    }
    close(made);
    const std::string result_file(name.data());

    const bool headless = !request.chosen || std::strcmp(request.chosen->name, "headless") == 0;
    const std::string front = std::string("--") + (request.chosen ? request.chosen->name : "headless");
    std::vector<std::string> arguments{executable, front, "--result-file", result_file};
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int keys[2] = {-1, -1};
    if (headless) {
        // The headless run reads its keys from standard input: one key for
        // the wait after the result, then the end of input, which ends the
        // closing prompt. Its page is not wanted: the result comes by file.
        if (pipe(keys) != 0) {
            outcome.failure = std::string("no pipe for its keys: ") + std::strerror(errno);
            std::remove(result_file.c_str());
            return;
        }
        posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
        posix_spawn_file_actions_addclose(&actions, keys[0]);
        posix_spawn_file_actions_addclose(&actions, keys[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    const int spawn_error = posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (headless) {
        close(keys[0]);
        if (spawn_error == 0) {
            const char enter = '\r';
            (void)!write(keys[1], &enter, 1);  // a child gone already is seen in its status
        }
        close(keys[1]);
    }
    if (spawn_error != 0) {
        outcome.failure = "it could not be started: " + std::string(std::strerror(spawn_error));
        std::remove(result_file.c_str());
        return;
    }
    outcome.started = true;

    int status = 0;
    bool close_passed_on = false;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR) {
            outcome.failure = std::string("its end could not be awaited: ") + std::strerror(errno);
            std::remove(result_file.c_str());
            return;
        }
        if (!close_passed_on && the_host().close_requested()) {
            kill(child, SIGINT);  // what Ctrl+C does to a run: a close
            close_passed_on = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string text = read_whole(result_file);
    std::remove(result_file.c_str());
    if (close_passed_on || the_host().close_requested())
        outcome.closed = true;
    if (WIFSIGNALED(status)) {
        if (!outcome.closed)
            outcome.failure = "it was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                              strsignal(WTERMSIG(status)) + ")";
        return;
    }
    if (WEXITSTATUS(status) != 0) {
        outcome.failure = "it ended with status " + std::to_string(WEXITSTATUS(status));
        return;
    }
    std::string error;
    outcome.report = json::parse(text, error);
    if (!outcome.report || outcome.report->type != json::value::kind::object) {
        outcome.report.reset();
        outcome.failure = text.empty() ? "it left no result (it ended at once, e.g. on a critical error)"
                                       : "its result could not be read: " + error;
        return;
    }
    if (const json::value* seconds = outcome.report->field("result_seconds");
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
        outcome.failure = "it finished without showing a result";
    }
}

#endif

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
    out.text_or_null("failure", run.failure.empty() ? std::nullopt : std::optional<std::string>(run.failure));
    return out.finish();
}

}  // namespace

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
#ifdef _WIN32
    (void)request;
    std::fprintf(stderr, "%s: --runs is not available in the Windows build: it cannot start its runs as fresh "
                         "processes yet\n", identity.name);
    return 1;
#else
    if (request.to.result_file && !report::result_file_usable(*request.to.result_file, identity.name))
        return 1;
    const std::string executable = own_executable();
    if (executable.empty()) {
        std::fprintf(stderr, "%s: --runs: this program's own file cannot be found to run it again\n",
                     identity.name);
        return 1;
    }
    const auto started = std::chrono::system_clock::now();
    // Without --json the lines are the output; with it, standard output holds
    // the object alone and the lines go to standard error as they come.
    std::FILE* lines = request.to.json ? stderr : stdout;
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
        report::add_context(out, identity, request.chosen ? request.chosen->name : "headless", started);
        out.integer("runs_requested", request.runs);
        out.integer("runs_measured", static_cast<long long>(results.size()));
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
        delivered = report::deliver(request.to, out.finish(), identity.name) && delivered;
    }
    return failed || !delivered ? 1 : 0;
#endif
}

}  // namespace screen_runtime
