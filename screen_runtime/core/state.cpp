// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/state.hpp"

#include <new>

#include "screen_runtime/core/layout.hpp"

namespace screen_runtime::detail {
namespace {

screen_state screen_instance;
// Built before main and never destroyed: a front end's input thread, never
// joined, may still press a key and wake the program while the process exits.
// Not a function-local static: a signal handler reaches it, even during start-up.
alignas(shared_state) unsigned char shared_storage[sizeof(shared_state)];
shared_state& shared_instance = *new (shared_storage) shared_state;

}  // namespace

void (*line_end_observer)() = nullptr;

screen_state& screen() { return screen_instance; }
shared_state& shared() { return shared_instance; }

void set_up_screen() {
    for (std::uint32_t i = 0; i < text_pages_bytes; i += 2) {
        poke(text_page_address + i, blank_character);
        poke(text_page_address + i + 1, start_attribute);
    }
    screen_instance = screen_state{};
    program.segment_base = &memory_image[0];
    program.failure_held = false;
    program.held_failure = 0;
}

void reset_runtime(frontend* front, bool keep_close_request) {
    reset_memory_image();
    set_up_screen();
    shared_state& s = shared();
    if (!keep_close_request)
        s.close_requested.store(false);
    pending_events.store(s.close_requested.load());
    s.paused.store(false);
    s.input_ended.store(false);
    s.program_ended.store(false);
    s.exit_status.store(0);
    s.output_lost.store(false);
    {
        std::lock_guard lock(s.title_mutex);
        s.title = Text("Untitled");
    }
    s.front = front;
}

void end_now(int status) { throw program_ended{status}; }

void request_close_from_signal() noexcept {
    shared().close_requested.store(true);
    flag_pending();
}

void wake_program() {
    shared_state& s = shared();
    std::lock_guard lock(s.wait_mutex);
    s.program_wakeup.notify_all();
}

}  // namespace screen_runtime::detail
