// SPDX-License-Identifier: GPL-2.0-or-later
// A run of the series on POSIX systems: a posix_spawn of /proc/self/exe.
#include "screen_runtime/repeated_runs_child.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen_runtime/core/host.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Runs one repetition as a separate process of this same executable and turns the way it ends into
// a run_outcome. The child gets the name of an empty temporary file among its arguments, and its
// report comes back through that file. While it runs, the parent polls for its end and passes on a
// close request. The report is parsed only after an exit with status 0, and once the file exists
// each way out removes it.
extern char** environ;

namespace screen_runtime::child_runs {

std::string own_executable() {
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0)
        return {};
    // readlink adds no terminating zero, so the length comes from its return value.
    return std::string(path, static_cast<std::size_t>(size));
}

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

void run_child(const std::string& executable, const repeat_request& request, run_outcome& outcome) {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory && *directory ? directory : "/tmp") + "/quarnelo-run-XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable, zero-terminated copy.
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

    const bool headless = headless_child(request);
    std::vector<std::string> arguments{executable};
    for (const std::string& a : child_arguments(request, result_file))
        arguments.push_back(a);
    // These pointers lead into the strings of `arguments`, so they are taken once that vector is
    // complete: growing it later could move the strings.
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
        // A child that kept its own copy of the write end would never see the end of input.
        posix_spawn_file_actions_addclose(&actions, keys[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    // The error number is the return value here; errno is not used.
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
    // waitpid gives 0 while the child still runs; that and an interrupted call both lead to
    // another round after 20 ms.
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
    // Asked again because the child may end before the loop notices the request: it stays in this
    // process group, so a terminal's Ctrl+C reaches both.
    if (close_passed_on || the_host().close_requested())
        outcome.closed = true;
    // Death by signal after a close counts as closed, not as a failure; a nonzero exit status
    // below is a failure either way.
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
    read_child_report(text, outcome);
}

}  // namespace screen_runtime::child_runs
