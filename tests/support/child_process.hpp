// SPDX-License-Identifier: GPL-2.0-or-later
// A program under test in a child process: its standard input is a pipe we
// write (or a file), its standard error a pipe we read line by line, its
// standard output a file (or a descriptor in a chosen bad state). POSIX only.
//
// A failed check on a child shows its standard error: stream
// `child.stderr_report()` into the assertion.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_devices.hpp"

extern char** environ;

namespace quarnelo::testing {

// How the child starts. The defaults: input from a pipe, output to a file,
// standard error to a pipe, no limits, every signal at its default action.
struct child_setup {
    child_setup() = default;  // not an aggregate: a braced list of names means env
    std::map<std::string, std::string> env;  // added to (or replacing in) ours, DISPLAY removed
    std::string input_path;                  // standard input from this file instead of the pipe
    enum class output { file, closed, full_device, reader_gone };  // full_device: a scratch full node
    output stdout_to = output::file;  // reader_gone: a pipe whose reading end is closed
    bool close_stderr = false;
    long address_space_kib = 0;        // RLIMIT_AS for the child; 0: ours
    std::vector<int> ignored_signals;  // ignored as the program starts, as nohup does
};

// What a child left when it ended: its status (as wait_exit gives it), its
// standard output and error, and the report a failure message streams.
struct finished_run {
    int status = -1;
    std::string out;
    std::string err;
    std::string report;
};

// The null-terminated pointer list execve takes; `strings` must outlive it.
inline std::vector<char*> exec_list(const std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (const std::string& s : strings)
        list.push_back(const_cast<char*>(s.c_str()));
    list.push_back(nullptr);
    return list;
}

class child_process {
public:
    using clock = std::chrono::steady_clock;

    child_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {})
        : child_process(argv, setup_with(env)) {}

    child_process(const std::vector<std::string>& argv, const child_setup& setup) : name_(argv.at(0)) {
        // Everything the child needs is made here: between fork and exec in a
        // process with other threads only async-signal-safe calls are sound.
        std::vector<std::string> environment = environment_for(setup.env);
        std::vector<char*> args = exec_list(argv), envp = exec_list(environment);
        out_path_ = "/tmp/quarnelo_child_" + std::to_string(getpid()) + "_" + std::to_string(serial()++) + ".out";
        // A write to a child that has ended must fail here, not end the test.
        static const bool writes_fail_quietly = [] {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            return sigaction(SIGPIPE, &ignore, nullptr) == 0;
        }();
        (void)writes_fail_quietly;
        const std::string& input_path = setup.input_path;
        const std::string& full_device = scratch_devices::get().full_path();

        // Close-on-exec, so that children started meanwhile by other test
        // threads do not hold our pipes open.
        int input[2], errors[2], output[2] = {-1, -1};
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
            return;
        if (setup.stdout_to == child_setup::output::reader_gone && pipe2(output, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            struct sigaction default_action {};
            default_action.sa_handler = SIG_DFL;
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
                sigaction(s, &default_action, nullptr);
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            for (int s : setup.ignored_signals)
                sigaction(s, &ignore, nullptr);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (setup.address_space_kib > 0) {
                const rlim_t bytes = static_cast<rlim_t>(setup.address_space_kib) * 1024;
                const rlimit limit{bytes, bytes};
                setrlimit(RLIMIT_AS, &limit);
            }

            if (input_path.empty())
                dup2(input[0], 0);
            else if (const int in = open(input_path.c_str(), O_RDONLY); in >= 0)
                dup2(in, 0);
            switch (setup.stdout_to) {
            case child_setup::output::file:
                dup2(open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 1);
                break;
            case child_setup::output::full_device:
                dup2(open(full_device.c_str(), O_WRONLY | O_CLOEXEC), 1);
                break;
            case child_setup::output::reader_gone:
                dup2(output[1], 1);
                break;
            case child_setup::output::closed:
                close(1);
                break;
            }
            if (setup.close_stderr)
                close(2);
            else
                dup2(errors[1], 2);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(input[0]);
        close(errors[1]);
        for (int fd : output)
            if (fd >= 0)
                close(fd);  // the reader is gone before the child writes
        input_ = input[1];
        errors_ = errors[0];
    }
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    ~child_process() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close_input();
        if (errors_ >= 0)
            close(errors_);
        unlink(out_path_.c_str());
    }

    bool started() const { return pid_ > 0; }

    // False once the child has ended (its status is kept for wait_exit).
    bool running() {
        if (pid_ <= 0 || exited_)
            return false;
        if (waitpid(pid_, &status_, WNOHANG) != pid_)
            return true;
        exited_ = true;
        exit_time_ = clock::now();
        return false;
    }
    pid_t pid() const { return pid_; }

    // Waits until the child has a handler for the signal (Linux: from its
    // status in /proc), so that a signal sent then is not met by the default
    // action of a program still loading; false on its exit or the deadline.
    bool wait_until_catching(int signal_number, std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        const auto until = clock::now() + deadline;
        while (running() && clock::now() < until) {
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.starts_with("SigCgt:") &&
                    (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1))
                    return true;
            read_errors(5);
        }
        return false;
    }

    void write_input(const std::string& bytes) {
        if (input_ >= 0 && ::write(input_, bytes.data(), bytes.size()) < 0)
            close_input();
    }
    void close_input() {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }

    // Reads standard error until a line equal to `line` arrives; false on
    // end of stream or after the deadline.
    bool wait_for_line(const std::string& line, std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        const auto until = clock::now() + deadline;
        for (;;) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const std::string got = pending_.substr(0, end);
                errors_seen_ += pending_.substr(0, end + 1);
                pending_.erase(0, end + 1);
                if (got == line)
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
            if (left.count() <= 0 || !read_errors(static_cast<int>(left.count())))
                return false;
        }
    }

    // Waits for the exit; returns the status, or -1 when it did not come in
    // time (the child is then killed), 128+n for a signal n.
    int wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        if (pid_ <= 0)
            return -1;  // it never started
        const auto until = clock::now() + deadline;
        while (running()) {
            if (clock::now() > until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                exited_ = true;
                timed_out_ = true;
                return -1;
            }
            read_errors(2);
        }
        while (read_errors(0)) {
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    // Waits for the exit as wait_exit does, then takes what the child left.
    finished_run finish(std::chrono::milliseconds deadline) {
        finished_run run;
        run.status = wait_exit(deadline);
        run.out = output();
        run.err = errors();
        run.report = stderr_report();
        return run;
    }
    clock::time_point exit_time() const { return exit_time_; }

    std::string output() const {
        std::ifstream in(out_path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string errors() const { return errors_seen_ + pending_; }
    // What the child has written to standard error so far, without waiting.
    std::string errors_now() {
        while (read_errors(0)) {
        }
        return errors();
    }

    // For a failure message: how the child ended, if it did, and everything
    // it wrote to standard error.
    std::string stderr_report() {
        std::string report = "\n--- " + name_;
        if (pid_ <= 0)
            report += " (never started)";
        else if (timed_out_)
            report += " (killed: no exit in time)";
        else if (exited_ || !running())
            report += WIFEXITED(status_) ? " (exit status " + std::to_string(WEXITSTATUS(status_)) + ")"
                                         : " (killed by signal " + std::to_string(WTERMSIG(status_)) + ")";
        else
            report += " (still running)";
        const std::string text = errors_now();
        report += text.empty() ? ": nothing on standard error ---\n" : ", standard error: ---\n" + text + "--- end ---\n";
        return report;
    }

private:
    static child_setup setup_with(const std::map<std::string, std::string>& env) {
        child_setup setup;
        setup.env = env;
        return setup;
    }
    static std::vector<std::string> environment_for(const std::map<std::string, std::string>& changes) {
        std::vector<std::string> result;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && !changes.count(name))
                result.push_back(entry);
        }
        for (const auto& [name, value] : changes)
            result.push_back(name + "=" + value);
        return result;
    }
    bool read_errors(int timeout_ms) {
        pollfd p{errors_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            return timeout_ms == 0 ? false : true;
        char buffer[4096];
        const ssize_t got = read(errors_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        pending_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    static std::atomic<int>& serial() {
        static std::atomic<int> n{0};
        return n;
    }

    std::string name_;
    pid_t pid_ = -1;
    int input_ = -1;
    int errors_ = -1;
    bool exited_ = false;
    bool timed_out_ = false;
    int status_ = 0;
    clock::time_point exit_time_{};
    std::string out_path_;
    std::string pending_;
    std::string errors_seen_;
};

// Runs a program to its end, standard input from the scratch null node
// unless the setup names a file. The limit is just inside the e2e tests' own:
// a sanitizer build's whole run takes minutes.
inline finished_run run_to_end(const std::vector<std::string>& argv, child_setup setup = {}) {
    if (setup.input_path.empty())
        setup.input_path = scratch_devices::get().null_path();
    child_process child(argv, setup);
    return child.finish(std::chrono::seconds(880));
}

}  // namespace quarnelo::testing
