// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/platform/terminal_modes.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace screen_runtime::platform {
namespace {

// Every signal that can be caught and whose default action ends the process,
// except the close signals (SIGINT, SIGTERM, SIGHUP) and SIGFPE, which the
// runtime handles itself and which end through the ordinary restore.
constexpr int fatal_signals[] = {SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGSEGV,
                                 SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU,   SIGXFSZ,
                                 SIGVTALRM, SIGPROF, SIGSYS};

// Written by guard_terminal() before `armed` is set, only read by the handler after.
struct guarded_terminal {
    int fd = -1;
    termios modes{};
    char bytes[256]{};
    std::size_t size = 0;
    struct sigaction before[NSIG]{};
    bool installed[NSIG]{};
};
guarded_terminal saved;
std::atomic<bool> armed{false};

void write_bytes(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;  // a terminal that has gone takes nothing more
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void on_fatal_signal(int number, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    restore_terminal();
    const struct sigaction& before = saved.before[number];
    sigaction(number, &before, nullptr);
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(number, info, context);
    } else if (before.sa_handler == SIG_DFL) {
        // Blocked while this handler runs: the default action follows its
        // return (a fault's instruction faults again, to the same effect).
        raise(number);
    } else if (before.sa_handler != SIG_IGN) {
        before.sa_handler(number);
    }
    errno = saved_errno;
}

}  // namespace

bool guard_terminal(int fd, const char* restore_bytes, std::size_t size) {
    termios modes{};
    if (tcgetattr(fd, &modes) != 0)
        return false;
    release_terminal();
    saved.fd = fd;
    saved.modes = modes;
    saved.size = size < sizeof saved.bytes ? size : sizeof saved.bytes - 1;
    std::memcpy(saved.bytes, restore_bytes, saved.size);
    armed.store(true);

    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int number : fatal_signals)
        sigaddset(&action.sa_mask, number);  // two at once restore once, not interleaved
    for (const int number : fatal_signals) {
        struct sigaction& before = saved.before[number];
        if (sigaction(number, nullptr, &before) != 0)
            continue;
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN)
            continue;  // ignored by whoever started us: it stays so (nohup and the like)
        saved.installed[number] = sigaction(number, &action, nullptr) == 0;
    }
    return true;
}

void restore_terminal() noexcept {
    if (!armed.load())
        return;
    write_bytes(saved.fd, saved.bytes, saved.size);
    // At once: waiting for output to drain could wait for good on a
    // terminal that is not read.
    tcsetattr(saved.fd, TCSANOW, &saved.modes);
}

void release_terminal() noexcept {
    for (const int number : fatal_signals) {
        if (!saved.installed[number])
            continue;
        saved.installed[number] = false;
        struct sigaction now {};
        if (sigaction(number, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) &&
            now.sa_sigaction == on_fatal_signal)
            sigaction(number, &saved.before[number], nullptr);
    }
    armed.store(false);
}

bool take_terminal_bytes_unechoed(int fd) {
    if (!isatty(fd) || tcgetpgrp(fd) != getpgrp())
        return false;  // a background process would be stopped for trying
    if (!guard_terminal(fd, "", 0))
        return false;
    termios modes = saved.modes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);  // Enter is 13, as on a PC
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &modes) != 0) {
        release_terminal();
        return false;
    }
    return true;
}

}  // namespace screen_runtime::platform
