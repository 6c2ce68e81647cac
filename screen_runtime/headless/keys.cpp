// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/headless/keys.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/pc_keyboard.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/platform/terminal_modes.hpp"

namespace screen_runtime::headless {
namespace {

// A single detached thread reads standard input and routes each byte by the state of one shared,
// mutex-guarded record. While a question is open, the next byte becomes its answer and closes it;
// otherwise the byte goes to the host as a key press. End of input is recorded for waiting
// questions, then reported to the host, and the thread stops.
struct channel {
    std::mutex mutex;
    std::condition_variable changed;
    bool question_open = false;
    int answer = -1;
    bool ended = false;
};

// Never destroyed: the reader may still be blocked in a read while the
// process exits.
channel& the_channel() {
    static channel* const instance = new channel;
    return *instance;
}

void read_forever(host* h) {
    channel& c = the_channel();
    for (;;) {
        const int byte = read_input_byte();
        std::unique_lock lock(c.mutex);
        if (byte < 0) {
            c.ended = true;
            c.changed.notify_all();
            lock.unlock();
            h->end_of_input();
            return;
        }
        if (c.question_open) {
            c.answer = byte;
            c.question_open = false;
            c.changed.notify_all();
            continue;
        }
        lock.unlock();
        const auto character = static_cast<std::uint8_t>(byte);
        h->press_key(character, scan_code_for_character(character));
    }
}

}  // namespace

void start_key_reader(host& h) {
    static std::once_flag started;
    // The thread keeps the first host's address, so that host must outlive it; later calls start
    // nothing, even with another host.
    std::call_once(started, [&h] {
#ifndef _WIN32
        // A terminal would hand over whole lines and echo them over the page.
        if (platform::take_terminal_bytes_unechoed(0))
            std::atexit(give_terminal_back);
#endif
        std::thread(read_forever, &h).detach();
    });
}

void give_terminal_back() noexcept {
#ifndef _WIN32
    platform::restore_terminal();
    platform::release_terminal();
#endif
}

int next_answer_byte(const host& h) {
    channel& c = the_channel();
    std::unique_lock lock(c.mutex);
    c.question_open = true;
    c.answer = -1;
    for (;;) {
        // Tested before the end of input, so a byte that arrived just ahead of it still counts as
        // the answer.
        if (!c.question_open)
            return c.answer;
        if (c.ended) {
            c.question_open = false;
            return -1;
        }
        if (h.close_requested()) {
            c.question_open = false;
            return -2;
        }
        // Only the reader signals this condition; the 20 ms timeout lets a close request be
        // noticed too.
        c.changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

}  // namespace screen_runtime::headless
