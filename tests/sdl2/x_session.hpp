// SPDX-License-Identifier: GPL-2.0-or-later
// A private X server per test (Xvfb picks a free display), and what the tests
// do on it from outside: find windows, type with xdotool, take screenshots.
#pragma once

#include <fcntl.h>
#include <cstdlib>
#include <sys/file.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "screen_runtime/core/picture.hpp"

namespace quarnelo::testing {

struct x_window {
    std::string id;
    int width = 0, height = 0;
};

struct screenshot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class x_session {
public:
    // `screen`: the server's screen, WIDTHxHEIGHTxDEPTH. `resets`: the
    // server resets whenever its last client leaves, as Xvfb does by default.
    explicit x_session(std::string screen = "1024x768x24", bool resets = false)
        : screen_(std::move(screen)), resets_(resets) {
        // Servers starting at the same moment race for the same free display
        // number and one can end up without a listening socket: start them
        // one at a time, across the test processes that run in parallel.
        const int lock = open("/tmp/quarnelo-xvfb-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock >= 0)
            flock(lock, LOCK_EX);
        // A server that lost the race reports a display it does not serve:
        // check that a client can connect, and start another if not.
        // Servers started by other programs (without this lock) race too: a
        // failed start is tried again a little later.
        for (int attempt = 0; attempt < 20; ++attempt) {
            start_server();
            if (!display_.empty() &&
                std::system(("xwininfo -root -display " + display_ + " >/dev/null 2>&1").c_str()) == 0)
                break;
            stop_server();
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + 50 * attempt));
        }
        if (lock >= 0)
            close(lock);
    }
    ~x_session() {
        if (manager_ > 0) {
            kill(manager_, SIGTERM);
            waitpid(manager_, nullptr, 0);
        }
        if (!manager_log_.empty())
            unlink(manager_log_.c_str());
        stop_server();
    }

    // openbox on this display, once it manages windows; false if it did not start.
    // Its output goes to a scratch log, shown by window_manager_log().
    bool start_window_manager() {
        static int serial = 0;
        manager_log_ = "/tmp/quarnelo_openbox_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".log";
        manager_ = fork();
        if (manager_ == 0) {
            setenv("DISPLAY", display_.c_str(), 1);
            const int log = open(manager_log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            int status = -1;
            run("wmctrl -m >/dev/null 2>&1", &status);
            if (status == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // A client window titled exactly `title` wherever it is (under a window
    // manager, inside its frame), as a number; 0 if there is none.
    unsigned long client_window(const std::string& title) const {
        std::istringstream ids(run("xdotool search --name '^" + title + "$' 2>/dev/null"));
        unsigned long id = 0;
        ids >> id;
        return id;
    }

    // For a failure message: what the window manager wrote.
    std::string window_manager_log() const {
        std::ifstream in(manager_log_);
        std::stringstream text;
        text << in.rdbuf();
        return "\n--- openbox output: ---\n" + text.str() + "--- end ---\n";
    }

    // Empty when Xvfb could not start: tests then fail with that message.
    const std::string& display() const { return display_; }

private:
    void stop_server() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        server_ = -1;
        display_.clear();
    }
    void start_server() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        server_ = fork();
        if (server_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: by default the server resets when its last client
            // leaves, and a client connecting meanwhile is refused, so a
            // program started right after the connection check could not open
            // its window (about one start in 25 here).
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen_.c_str(), "-nolisten",
                   "tcp", resets_ ? "-nolisten" : "-noreset", resets_ ? "tcp" : nullptr, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1);  // the display, once it serves
        close(fds[0]);
        if (got > 0)
            display_ = ":" + std::string(number, static_cast<std::size_t>(got - 1));
    }

public:

    // Runs a shell command against this display; its standard output.
    std::string run(const std::string& command, int* status = nullptr) const {
        const std::string line = "DISPLAY=" + display_ + " " + command;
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

    // The top-level windows titled exactly `title`, from the server's side.
    std::vector<x_window> windows_titled(const std::string& title) const {
        std::vector<x_window> found;
        std::istringstream tree(run("xwininfo -root -children 2>/dev/null"));
        const std::string quoted = " \"" + title + "\": ";
        for (std::string line; std::getline(tree, line);) {
            const std::size_t at = line.find(quoted);
            if (at == std::string::npos)
                continue;
            x_window w;
            std::istringstream(line) >> w.id;
            const std::size_t size = line.find(')', at);
            if (size != std::string::npos)
                std::sscanf(line.c_str() + size + 1, " %dx%d", &w.width, &w.height);
            found.push_back(w);
        }
        return found;
    }

    // Waits for a window titled `title`; gives up at the deadline, or as soon
    // as `still_worth_waiting` says no (the program that would open it ended).
    std::optional<x_window> wait_for_window(const std::string& title,
                                            std::chrono::seconds deadline = std::chrono::seconds(60),
                                            const std::function<bool()>& still_worth_waiting = {}) const {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            if (auto found = windows_titled(title); !found.empty())
                return found.front();
            if (still_worth_waiting && !still_worth_waiting())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    // The top-level windows as the server lists them, for failure messages.
    std::string window_list() const { return run("xwininfo -root -children 2>&1"); }

    // Focuses the window, then types the keys through the X server's keyboard.
    // Never `xdotool key --window` to a box: the press closes it, the release
    // is then sent to a window that is gone, xdotool dies of the error and the
    // server holds the key down, repeating it into the program's window.
    // A window listed but not mapped yet refuses the focus (BadMatch, and
    // xdotool gives up): the focus is tried again until it is taken.
    void key(const x_window& w, const std::string& keys) const {
        int status = -1;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);;) {
            run("xdotool windowfocus --sync " + w.id + " 2>/dev/null", &status);
            if (status == 0 || std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        run("xdotool key --clearmodifiers " + keys);
    }

    // The window's pixels, 8 bits a channel (ImageMagick here works in 16).
    screenshot shoot(const x_window& w) const {
        const std::string path = ::testing::TempDir() + "shot_" + std::to_string(getpid()) + ".ppm";
        // Given a window that has gone, import says so and then waits for a
        // click on one: the time limit turns that into an empty shot.
        std::remove(path.c_str());
        run("timeout 20 import -window " + w.id + " -depth 8 ppm:" + path);
        return read_ppm(path);
    }

    static screenshot read_ppm(const std::string& path) {
        screenshot shot;
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int max = 0;
        in >> magic >> shot.width >> shot.height >> max;
        in.get();
        if (magic != "P6" || max != 255 || shot.width <= 0 || shot.height <= 0)
            return {};
        std::vector<unsigned char> rgb(static_cast<std::size_t>(shot.width) * shot.height * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            shot.pixels.push_back(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
        return shot;
    }

private:
    std::string screen_;
    bool resets_ = false;
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string manager_log_;
    std::string display_;
};

// What the font and palette predict for a page of cells.
inline screenshot expected_picture(const std::uint8_t* cells, bool blink_visible = true) {
    screenshot shot{screen_runtime::picture_width, screen_runtime::picture_height, {}};
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
    screen_runtime::build_picture(cells, blink_visible, shot.pixels.data());
    return shot;
}

// Pixels that differ inside rows first..last (1-25), like `compare -metric AE`.
inline int differing_pixels(const screenshot& a, const screenshot& b, int first_row = 1, int last_row = 25) {
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height + 1;
    int count = 0;
    for (int y = (first_row - 1) * 16; y < last_row * 16; ++y)
        for (int x = 0; x < a.width; ++x)
            count += a.at(x, y) != b.at(x, y);
    return count;
}

}  // namespace quarnelo::testing
