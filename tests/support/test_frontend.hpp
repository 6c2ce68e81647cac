// SPDX-License-Identifier: GPL-2.0-or-later
// A scripted front end: plays the user from the main thread, answers failure
// reports from a list and remembers what it was shown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/run.hpp"

namespace quarnelo::testing {

struct shown_box {
    std::string title;
    std::string text;
};

class test_frontend final : public screen_runtime::frontend {
public:
    // Runs on the main thread while the program runs, like a user at the keys.
    std::function<void(screen_runtime::host&)> user;
    std::deque<screen_runtime::answer> answers;  // then No
    bool pixels = false;

    std::vector<shown_box> boxes() {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    std::vector<shown_box> critical_boxes() {
        std::lock_guard lock(mutex_);
        return critical_;
    }

    std::string start(screen_runtime::host&) override { return {}; }
    void run(screen_runtime::host& h) override {
        if (user)
            user(h);
        std::unique_lock lock(mutex_);
        while (!h.program_has_ended())
            woken_.wait_for(lock, std::chrono::milliseconds(5));
    }
    void wake() override { woken_.notify_all(); }
    screen_runtime::answer ask_yes_no(const std::string& title, const std::string& text) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back({title, text});
        if (answers.empty())
            return screen_runtime::answer::no;
        const screen_runtime::answer reply = answers.front();
        answers.pop_front();
        return reply;
    }
    void show_critical(const char* title, const char* text) noexcept override {
        std::lock_guard lock(mutex_);
        critical_.push_back({title, text});
    }
    void stop() override {}
    bool wants_pixels() const override { return pixels; }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    std::vector<shown_box> boxes_;
    std::vector<shown_box> critical_;
};

// Polls until the condition holds or a generous deadline passes.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quarnelo::testing
