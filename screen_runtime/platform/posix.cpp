// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's operating-system services on Linux and other POSIX systems.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <thread>

#include "screen_runtime/core/clock.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/core/state.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/runtime.hpp"

namespace screen_runtime {
namespace {

void on_close_signal(int) { detail::request_close_from_signal(); }

void on_arithmetic_fault(int) { critical_exit(critical_error::division_by_zero); }

}  // namespace

namespace detail {

void yield_processor() { sched_yield(); }

std::int64_t wall_second_of_day() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

void prepare_process() {
    // The null device is opened for reading only: input from a closed
    // descriptor then ends at once, and output to one still fails (EBADF)
    // as it did, so a page that goes nowhere is still reported.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = open("/dev/null", O_RDONLY);
        if (held < 0)
            return;  // nothing to hold them with: the descriptors stay closed
        if (held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void install_close_signals() {
    struct sigaction action {};
    action.sa_handler = on_close_signal;
    // Restarted, so that the signal breaks no other thread's system call
    // (the X library takes an interrupted read as a lost connection).
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_IGN)
            continue;  // whoever started us asked for it to be ignored
        sigaction(signal_number, &action, nullptr);
    }
}

void set_binary_input() {}

}  // namespace detail

int read_input_byte() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t got = read(0, &byte, 1);
        if (got == 1)
            return byte;
        if (got < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

bool write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        if (done == 0) {
            errno = EIO;  // a device that takes nothing and says nothing
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}


void install_arithmetic_fault_handler() {
    struct sigaction action {};
    action.sa_handler = on_arithmetic_fault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}

}  // namespace screen_runtime
