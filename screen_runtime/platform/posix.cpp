// The runtime's operating-system services on Linux and other POSIX systems.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sched.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <thread>

#include "screen_runtime/core/clock.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/runtime.hpp"

namespace screen_runtime {
namespace {

void on_close_signal(int) { detail::request_close_from_signal(); }

void on_arithmetic_fault(int) { detail::critical_exit("Critical Error", "Division by zero"); }

}  // namespace

namespace detail {

void yield_processor() { sched_yield(); }

std::int64_t wall_second_of_day() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

void install_close_signals() {
    struct sigaction action {};
    action.sa_handler = on_close_signal;
    // Restarted, so that the signal breaks no other thread's system call
    // (the X library takes an interrupted read as a lost connection).
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal_number, &action, nullptr);
}

void set_binary_input() {}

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

void write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

}  // namespace detail

void install_arithmetic_fault_handler() {
    struct sigaction action {};
    action.sa_handler = on_arithmetic_fault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}

}  // namespace screen_runtime
