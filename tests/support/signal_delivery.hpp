// SPDX-License-Identifier: GPL-2.0-or-later
// Tests that signal a running program need an emulator that keeps each
// thread's own state across a signal handler. qemu-i386 (7.2) does not: the
// thread that handled the signal comes back with the thread-local storage of
// the thread created last, and the program then cannot join its threads.
// There these tests are skipped; the same build run natively runs them.
#pragma once

#include <gtest/gtest.h>

#if defined(QUARNELO_SIGNALS_BREAK_THREADS)
#define QUARNELO_SKIP_UNLESS_SIGNALS_KEEP_THREADS() \
    GTEST_SKIP() << "qemu-i386 breaks a threaded program's signal handling; run natively to test this"
#else
#define QUARNELO_SKIP_UNLESS_SIGNALS_KEEP_THREADS() static_cast<void>(0)
#endif

// Address-space limits and /proc's signal masks describe qemu-user itself,
// and a death test cannot re-execute a foreign binary: such checks skip there.
#if defined(QUARNELO_UNDER_EMULATOR)
#define QUARNELO_SKIP_UNDER_EMULATOR(what) GTEST_SKIP() << "under qemu-user " what "; run natively to test this"
#else
#define QUARNELO_SKIP_UNDER_EMULATOR(what) static_cast<void>(0)
#endif
