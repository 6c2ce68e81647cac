// SPDX-License-Identifier: GPL-2.0-or-later
// A private tmux server with one 80x25 pane, for running programs in a real
// terminal: its own socket, no status line, the pane kept after its command
// ends so the exit status and the last picture can still be read.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quarnelo::testing {

struct command_result {
    int status = -1;
    std::string output;
};

// Runs argv[0] from PATH with its standard output captured.
inline command_result run_command(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);  // else a tmux server keeps it open
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    command_result result;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

inline bool tmux_available() { return run_command({"tmux", "-V"}).status == 0; }

class tmux_session {
public:
    using clock = std::chrono::steady_clock;

    enum class errors { to_file, to_pane };

    // `command` runs under sh in the pane, in a UTF-8 locale with a 256-colour
    // TERM and no display, so the terminal front end is what it finds. The
    // pane's shell then prints the exit status and stays, so the terminal's
    // modes can still be read after the program has gone. Its standard error
    // goes to a file for diagnostics(), or to the pane where a test looks for
    // a message there. tmux is given sh and the script as two arguments, so it
    // starts them itself: through the user's login shell (dash, say) there
    // would be one more shell between the pane and the program.
    explicit tmux_session(const std::string& command, int width = 80, int height = 25,
                          errors where = errors::to_file)
        : socket_("quarnelo-test-" + std::to_string(getpid()) + "-" + std::to_string(serial()++)),
          config_(std::string(P_tmpdir) + "/" + socket_ + ".conf"),
          script_(std::string(P_tmpdir) + "/" + socket_ + ".sh"),
          errors_(where == errors::to_file ? std::string(P_tmpdir) + "/" + socket_ + ".err" : "") {
        std::ofstream(config_) << "set -g status off\n"
                                  "set -g default-terminal tmux-256color\n"
                                  "set -g history-limit 100\n";
        std::ofstream(script_) << "unset DISPLAY WAYLAND_DISPLAY\n"
                                  "export TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8\n"
                               << "{\n" << command << "\n}" << (errors_.empty() ? "" : " 2>" + errors_) << "\n"
                               << "echo \"exit-status=$?\"\n"
                                  "exec sleep 3600\n";
        started_ = tmux({"new-session", "-d", "-x", std::to_string(width), "-y",
                         std::to_string(height), "sh", script_})
                       .status == 0;
    }
    ~tmux_session() {
        tmux({"kill-server"});
        std::remove(config_.c_str());
        std::remove(script_.c_str());
        if (!errors_.empty())
            std::remove(errors_.c_str());
    }
    tmux_session(const tmux_session&) = delete;
    tmux_session& operator=(const tmux_session&) = delete;

    bool started() const { return started_; }

    // For failure messages: what the command wrote to standard error, and
    // the pane as it is now.
    std::string diagnostics() const {
        const std::string errors = errors_.empty() ? "" : "standard error:\n" + standard_error() + "\n";
        return errors + "pane:\n" + capture();
    }
    std::string standard_error() const {
        std::ifstream in(errors_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    command_result tmux(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", config_});
        return run_command(arguments);
    }

    // The pane's text; with colours as SGR sequences when `escapes`.
    std::string capture(bool escapes = false) const {
        std::vector<std::string> arguments{"capture-pane", "-p", "-N"};
        if (escapes)
            arguments.push_back("-e");
        return tmux(arguments).output;
    }
    void send_keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> arguments{"send-keys"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        tmux(arguments);
    }
    void type(const std::string& text) const { tmux({"send-keys", "-l", text}); }
    void resize(int width, int height) const {
        tmux({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
    }
    // A pane variable such as "#{pane_dead_status}".
    std::string query(const std::string& format) const {
        std::string value = tmux({"display-message", "-p", format}).output;
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }

    // Polls the pane's text until `done` accepts it; a hang guard, not a
    // timing requirement. Returns the last capture either way.
    std::string wait_for(const std::function<bool(const std::string&)>& done, bool escapes = false,
                         std::chrono::seconds deadline = std::chrono::seconds(60)) const {
        const auto until = clock::now() + deadline;
        std::string screen = capture(escapes);
        while (!done(screen) && clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            screen = capture(escapes);
        }
        return screen;
    }
    std::string wait_for_text(const std::string& text, std::chrono::seconds deadline = std::chrono::seconds(60)) const {
        return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; }, false, deadline);
    }

    // The program's exit status once it ended, or -1 at the deadline.
    int wait_for_exit(std::chrono::seconds deadline = std::chrono::seconds(60)) const {
        const std::string marker = "exit-status=";
        const std::string screen = wait_for_text(marker, deadline);
        const std::size_t at = screen.rfind(marker);
        return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + marker.size());
    }

    // The program's process: the only child of the pane's shell, 0 if none.
    pid_t program_pid() const {
        const std::string shell = query("#{pane_pid}");
        std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
        pid_t pid = 0;
        children >> pid;
        return pid;
    }

private:
    static int& serial() {
        static int next = 0;
        return next;
    }

    std::string socket_;
    std::string config_;
    std::string script_;
    std::string errors_;  // "" when standard error goes to the pane
    bool started_ = false;
};

}  // namespace quarnelo::testing
