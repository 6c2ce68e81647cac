// SPDX-License-Identifier: GPL-2.0-or-later
// A private Wayland desktop per test: sway on its headless backend with
// software rendering and no XWayland, and what the tests do on it from
// outside: find windows (swaymsg and jq), type (wtype), take screenshots
// (grim), set the output's scale, resize, close.
//
// sway refuses to run as root, so as root the session makes an ordinary
// user of its own and runs sway, the tools and the programs under test as
// that user, with a runtime directory of the session's (which also holds
// copies of the programs, so that a build tree the user cannot read does
// not matter).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdl2/x_session.hpp"  // screenshot, read_ppm, expected_picture

namespace quarnelo::testing {

// A client window as sway lists it: the node, its process, its content's
// place on the desktop (in the desktop's units, not device pixels).
struct wl_window {
    long node = 0;
    long pid = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool fullscreen = false;
    std::string title;
};

class wayland_session {
public:
    // The headless output's size in device pixels and its scale.
    explicit wayland_session(int width = 2000, int height = 1300, int scale = 1) {
        if (!make_user() || !make_directory())
            return;
        write_config(width, height, scale);
        start_sway();
    }
    ~wayland_session() {
        if (sway_ > 0) {
            kill(sway_, SIGTERM);
            waitpid(sway_, nullptr, 0);
        }
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    wayland_session(const wayland_session&) = delete;
    wayland_session& operator=(const wayland_session&) = delete;

    // Empty once sway serves; else why not, for the test's failure message.
    const std::string& problem() const { return problem_; }

    // What a client of this desktop needs in its environment (DISPLAY is
    // dropped by child_process: no X anywhere).
    std::map<std::string, std::string> environment() const {
        return {{"XDG_RUNTIME_DIR", dir_},
                {"WAYLAND_DISPLAY", socket_},
                {"SWAYSOCK", ipc_},
                {"HOME", dir_},
                {"XDG_SESSION_TYPE", "wayland"}};
    }

    // A program's command line run as the session's user: the program copied
    // where the user can run it, setpriv in front when we are root.
    std::vector<std::string> command(std::vector<std::string> argv) const {
        const std::filesystem::path copy = std::filesystem::path(dir_) / std::filesystem::path(argv.at(0)).filename();
        std::error_code error;
        if (!std::filesystem::exists(copy)) {
            std::filesystem::copy_file(argv[0], copy, error);
            chown(copy.c_str(), uid_, gid_);
        }
        argv[0] = copy.string();
        if (getuid() != 0)
            return argv;
        std::vector<std::string> line = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                                         "--regid=" + std::to_string(gid_), "--clear-groups"};
        line.insert(line.end(), argv.begin(), argv.end());
        return line;
    }

    // A shell command as the session's user on this desktop; its standard output.
    std::string run(const std::string& command_line, int* status = nullptr) const {
        std::string line = getuid() == 0 ? "/usr/bin/setpriv --reuid=" + std::to_string(uid_) + " --regid=" +
                                               std::to_string(gid_) + " --clear-groups env"
                                         : "env";
        line += " -u DISPLAY";
        for (const auto& [name, value] : environment())
            line += " " + name + "=" + value;
        line += " sh -c '" + command_line + "'";
        std::string out;
        if (FILE* pipe = popen(line.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            const int result = pclose(pipe);
            if (status)
                *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        }
        return out;
    }

    // swaymsg with these arguments (a command, or "-t get_tree"); its status.
    int msg(const std::string& arguments) const {
        int status = -1;
        run("swaymsg " + arguments + " >/dev/null 2>&1", &status);
        return status;
    }

    // The client windows, as sway has them now.
    std::vector<wl_window> windows() const {
        const std::string filter =
            ".. | objects | select(.pid? != null) | \"\\(.id) \\(.pid) \\(.rect.x + .window_rect.x) "
            "\\(.rect.y + .window_rect.y) \\(.window_rect.width) \\(.window_rect.height) \\(.visible) "
            "\\(.fullscreen_mode) \\(.name)\"";
        std::istringstream lines(run("swaymsg -r -t get_tree | jq -r \"" + escape_quotes(filter) + "\""));
        std::vector<wl_window> found;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            wl_window w;
            std::string visible;
            int fullscreen = 0;
            fields >> w.node >> w.pid >> w.x >> w.y >> w.width >> w.height >> visible >> fullscreen;
            std::getline(fields >> std::ws, w.title);
            w.visible = visible == "true";
            w.fullscreen = fullscreen != 0;
            found.push_back(w);
        }
        return found;
    }

    // The window titled exactly `title`, once sway shows it; gives up at the
    // deadline, or as soon as `still_worth_waiting` says no.
    std::optional<wl_window> wait_for_window(const std::string& title,
                                             std::chrono::seconds deadline = std::chrono::seconds(60),
                                             const std::function<bool()>& still_worth_waiting = {}) const {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            for (const wl_window& w : windows())
                if (w.title == title && w.width > 0)
                    return w;
            if (still_worth_waiting && !still_worth_waiting())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    // The window as sway has it now (its size after a resize), by node.
    std::optional<wl_window> window(long node) const {
        for (const wl_window& w : windows())
            if (w.node == node)
                return w;
        return std::nullopt;
    }

    // A command for one window ("fullscreen enable", "kill", "resize set ...").
    int command_for(const wl_window& w, const std::string& what) const {
        return msg("\"[con_id=" + std::to_string(w.node) + "] " + what + "\"");
    }

    // What sway lists, for failure messages.
    std::string window_list() const {
        std::string list;
        for (const wl_window& w : windows())
            list += "  \"" + w.title + "\" pid " + std::to_string(w.pid) + " " + std::to_string(w.width) + "x" +
                    std::to_string(w.height) + "+" + std::to_string(w.x) + "+" + std::to_string(w.y) +
                    (w.visible ? "" : " hidden") + "\n";
        return list.empty() ? "  (none)\n" : list;
    }

    // Keys through a virtual keyboard, to whichever window has the focus:
    // wtype's arguments ("q", "-k Return", "-M alt -k F4 -m alt"). Each run
    // of wtype brings a keymap of its own; the pause lets the client take
    // it before the first key, which it would otherwise read with the old.
    void type(const std::string& arguments) const { run("wtype -s 250 " + arguments + " 2>&1"); }

    // Focuses the window first (it may be a box beside the screen).
    void type_into(const wl_window& w, const std::string& arguments) const {
        command_for(w, "focus");
        type(arguments);
    }

    // The window's content in device pixels (at scale 2, twice its size).
    screenshot shoot(const wl_window& w) const {
        const std::string path = dir_ + "/shot.ppm";
        std::remove(path.c_str());
        run("timeout 20 grim -t ppm -g \"" + std::to_string(w.x) + "," + std::to_string(w.y) + " " +
            std::to_string(w.width) + "x" + std::to_string(w.height) + "\" " + path + " 2>/dev/null");
        return x_session::read_ppm(path);
    }

    // The output's scale, as a desktop's display settings set it; once sway has it.
    bool set_scale(int scale) const {
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < until;) {
            msg("output \"*\" scale " + std::to_string(scale));
            if (run("swaymsg -r -t get_outputs | jq -r \".[0].scale\"") == std::to_string(scale) + "\n")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // sway's own account, for failure messages.
    std::string log() const { return read_file(dir_ + "/sway.log"); }

    const std::string& directory() const { return dir_; }

private:
    static std::string escape_quotes(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out;
    }

    bool make_user() {
        if (getuid() != 0) {
            uid_ = getuid(), gid_ = getgid();
            return true;
        }
        const char* name = "quarnelo-wayland";
        if (!getpwnam(name))
            std::system((std::string("useradd --system --no-create-home --home-dir /nonexistent "
                                     "--shell /usr/sbin/nologin ") + name + " >/dev/null 2>&1").c_str());
        const passwd* user = getpwnam(name);
        if (!user) {
            problem_ = std::string("cannot make the user ") + name + " that runs sway (useradd failed)";
            return false;
        }
        uid_ = user->pw_uid, gid_ = user->pw_gid;
        return true;
    }

    bool make_directory() {
        std::string pattern = "/tmp/quarnelo-wayland-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            problem_ = "cannot make a runtime directory in /tmp";
            return false;
        }
        dir_ = pattern;
        if (chown(dir_.c_str(), uid_, gid_) != 0 || chmod(dir_.c_str(), 0700) != 0) {
            problem_ = "cannot hand the runtime directory " + dir_ + " to the session's user";
            return false;
        }
        return true;
    }

    void write_config(int width, int height, int scale) {
        // Floating and borderless: every window is the size it asks for and
        // its content is exactly what sway reports.
        const std::string config = dir_ + "/sway.config";
        if (FILE* f = std::fopen(config.c_str(), "w")) {
            std::fprintf(f,
                         "xwayland disable\n"
                         "output * resolution %dx%d scale %d\n"
                         "default_border none\n"
                         "default_floating_border none\n"
                         "floating_maximum_size -1 x -1\n"
                         "for_window [app_id=\".*\"] floating enable\n"
                         "focus_on_window_activation focus\n",
                         width, height, scale);
            std::fclose(f);
        }
        chown(config.c_str(), uid_, gid_);
    }

    void start_sway() {
        if (std::system("command -v sway >/dev/null && command -v grim >/dev/null && command -v wtype >/dev/null "
                        "&& command -v jq >/dev/null") != 0) {
            problem_ = "sway, grim, wtype or jq is missing (install them)";
            return;
        }
        sway_ = fork();
        if (sway_ == 0) {
            const int log = open((dir_ + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
            if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0))
                _exit(126);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            setenv("HOME", dir_.c_str(), 1);
            setenv("WLR_BACKENDS", "headless", 1);
            setenv("WLR_RENDERER", "pixman", 1);
            setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
            execlp("sway", "sway", "-c", (dir_ + "/sway.config").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Serving once its IPC answers; the sockets are its own names.
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            if (waitpid(sway_, &status, WNOHANG) == sway_) {
                sway_ = -1;
                problem_ = "sway ended at once: " + read_file(dir_ + "/sway.log");
                return;
            }
            find_sockets();
            if (!socket_.empty() && !ipc_.empty() && msg("-t get_outputs") == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        problem_ = "sway did not start within 30 s: " + read_file(dir_ + "/sway.log");
    }

    void find_sockets() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                socket_ = name;
            else if (name.rfind("sway-ipc.", 0) == 0)
                ipc_ = entry.path().string();
        }
    }

    static std::string read_file(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t sway_ = -1;
    std::string dir_, socket_, ipc_, problem_;
};

}  // namespace quarnelo::testing
