// A program under test in a child process: its standard input is a pipe we
// write, its standard error a pipe we read line by line, its standard output
// a file. POSIX only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quarnelo::testing {

class child_process {
public:
    using clock = std::chrono::steady_clock;

    child_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {}) {
        int input[2], errors[2];
        if (pipe(input) != 0 || pipe(errors) != 0)
            return;
        out_path_ = "/tmp/quarnelo_child_" + std::to_string(getpid()) + "_" + std::to_string(serial()++) + ".out";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], 0);
            dup2(errors[1], 2);
            const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            for (int fd : {input[0], input[1], errors[0], errors[1], out})
                close(fd);
            unsetenv("DISPLAY");
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(input[0]);
        close(errors[1]);
        input_ = input[1];
        errors_ = errors[0];
    }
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
                return -1;
            }
            read_errors(2);
        }
        while (read_errors(0)) {
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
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

private:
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
    static int& serial() {
        static int n = 0;
        return n;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int errors_ = -1;
    bool exited_ = false;
    int status_ = 0;
    clock::time_point exit_time_{};
    std::string out_path_;
    std::string pending_;
    std::string errors_seen_;
};

}  // namespace quarnelo::testing
