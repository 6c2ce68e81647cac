// SPDX-License-Identifier: GPL-2.0-or-later
// A run of the series on POSIX systems: a posix_spawn of /proc/self/exe.
#include "screen_runtime/reports/repeated_runs_child.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "screen_runtime/core/host.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;

namespace screen_runtime::child_runs {

std::string own_executable() {
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0)
        return {};
    return std::string(path, static_cast<std::size_t>(size));
}

namespace {

// The descriptor a child writes its report to: the same in every run, named
// on its command line as /dev/fd/3.
constexpr int report_descriptor = 3;

// What the child has written so far, without waiting for more; false once
// the pipe is at its end (every writer gone) or broken.
bool drain(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && errno == EAGAIN;
    }
}

// The pipe a child's report comes back on: nothing of it is on disk, so a
// series ended any way (even by SIGKILL) leaves nothing behind. Both ends
// close on exec; the child gets the writing end as report_descriptor.
bool report_pipe(int (&ends)[2], std::string& failure) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        failure = std::string("no pipe for its result: ") + std::strerror(errno);
        return false;
    }
    // Above the descriptor it is moved to, so that the move clears close-on-exec.
    const int writing = fcntl(ends[1], F_DUPFD_CLOEXEC, report_descriptor + 1);
    close(ends[1]);
    ends[1] = writing;
    if (writing < 0 || fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
        failure = std::string("no pipe for its result: ") + std::strerror(errno);
        close(ends[0]);
        if (writing >= 0)
            close(writing);
        return false;
    }
    return true;
}

}  // namespace

namespace {

// Starts the run with the pipe's writing end as its report descriptor; -1
// with `failure` set when it cannot be started.
pid_t spawn_run(const std::string& executable, const repeat_request& request, int report_writer,
                std::string& failure) {
    const bool headless = headless_child(request);
    std::vector<std::string> arguments{executable};
    for (const std::string& a : child_arguments(request, "/dev/fd/" + std::to_string(report_descriptor)))
        arguments.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report_writer, report_descriptor);
    int keys[2] = {-1, -1};
    if (headless) {
        // The headless run reads its keys from standard input: one key for
        // the wait after the result, then the end of input, which ends the
        // closing prompt. Its page is not wanted: the result comes by pipe.
        if (pipe2(keys, O_CLOEXEC) != 0) {
            failure = std::string("no pipe for its keys: ") + std::strerror(errno);
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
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
        failure = "it could not be started: " + std::string(std::strerror(spawn_error));
        return -1;
    }
    return child;
}

// Waits for the run's end, reading its report as it comes (so a long one
// never fills the pipe) and passing a close request on once; false with
// `failure` set when its end cannot be awaited.
bool await_run(pid_t child, int report_reader, std::string& text, int& status, bool& close_passed_on,
               std::string& failure) {
    for (;;) {
        drain(report_reader, text);
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR) {
            failure = std::string("its end could not be awaited: ") + std::strerror(errno);
            return false;
        }
        if (!close_passed_on && the_host().close_requested()) {
            kill(child, SIGINT);  // what Ctrl+C does to a run: a close
            close_passed_on = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    drain(report_reader, text);
    return true;
}

}  // namespace

void run_child(const std::string& executable, const repeat_request& request, run_outcome& outcome) {
    int report[2];
    if (!report_pipe(report, outcome.failure))
        return;
    const pid_t child = spawn_run(executable, request, report[1], outcome.failure);
    close(report[1]);  // the child's copy is the only writer left
    std::string text;
    int status = 0;
    bool close_passed_on = false;
    const bool awaited = child > 0 && await_run(child, report[0], text, status, close_passed_on, outcome.failure);
    close(report[0]);
    outcome.started = child > 0;
    if (!awaited)
        return;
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
    read_child_report(text, request.shows_result, outcome);
}

}  // namespace screen_runtime::child_runs
