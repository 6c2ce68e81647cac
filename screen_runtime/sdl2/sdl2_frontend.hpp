// The desktop window: SDL2 on the main thread, the picture the housekeeping
// thread builds, keys from SDL's key and text events, failure reports and
// critical errors in SDL message boxes.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/sdl2/keys.hpp"

namespace screen_runtime {

namespace sdl2 {

// Passes translated keys to the host; drops them while a box is open or the
// window has no keyboard focus.
class host_keys final : public key_sink {
public:
    explicit host_keys(host& h) : host_(h) {}
    void press(std::uint8_t character, std::uint8_t scan_code) override;
    void pause() override;
    void close() override;
    bool accepting = true;

private:
    host& host_;
};

// Shows a box with the given buttons (the first answers Return, the last
// Escape) until a button is pressed or a close request arrives. Returns the
// button's index, -1 when no box could be shown, -2 when a close came first.
int show_box(SDL_Window* parent, Uint32 flags, const char* title, const char* text,
             const char* const* buttons, int button_count);

// Writes a report that no box could show to standard error.
void report_on_stderr(const char* title, const char* text, const char* outcome) noexcept;

}  // namespace sdl2

class sdl2_frontend final : public frontend {
public:
    sdl2_frontend();
    std::string start(host& h) override;
    void run(host& h) override;
    void wake() override;
    answer ask_yes_no(const std::string& title, const std::string& text) override;
    void show_critical(const char* title, const char* text) noexcept override;
    void stop() override;
    bool wants_pixels() const override { return true; }

private:
    void handle(const SDL_Event& event, host& h);
    void handle_window_event(const SDL_WindowEvent& event, host& h);
    void take_news(host& h);
    void paint();
    int wait_timeout() const;

    SDL_Window* window_ = nullptr;
    Uint32 window_id_ = 0;
    Uint32 wake_event_ = 0;
    std::atomic<bool> wakes_allowed_{false};
    std::atomic<bool> wake_queued_{false};
    std::atomic<int> boxes_open_{0};
    frame shown_;
    std::string title_;
    bool repaint_due_ = true;
    Uint32 last_paint_ = 0;
    bool focused_ = false;
    sdl2::host_keys keys_sink_;
    sdl2::key_reader keys_{keys_sink_};
};

extern const frontend_bootstrap sdl2_frontend_bootstrap;

}  // namespace screen_runtime
