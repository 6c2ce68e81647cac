// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's operating-system services in a web browser (WebAssembly
// built with emscripten). A page has no signals, no terminal and no standard
// input: a close comes from the page itself (Ctrl+Break), and the streams
// the runtime writes to are the browser's console.
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/runtime.hpp"

namespace screen_runtime {
namespace detail {

void yield_processor() { sched_yield(); }

// The browser's own time zone: emscripten's C library takes it from the page.
std::int64_t wall_second_of_day() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// The streams always exist (the console), and there are no pipes to break.
void prepare_process() {}

// No signal reaches a page; closing the tab ends everything with it.
void install_close_signals() {}

void set_binary_input() {}

}  // namespace detail

// A page has no standard input: reading it would ask the user in a prompt.
int read_input_byte() { return -1; }

bool write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// An integer division by zero traps in WebAssembly: the module stops and the
// page says so (page.js, onAbort); there is no handler to install.
void install_arithmetic_fault_handler() {}

}  // namespace screen_runtime
