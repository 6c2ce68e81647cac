// SPDX-License-Identifier: GPL-2.0-or-later
// An integer division whose divide-by-zero reaches the processor's own fault,
// as a program's division would: no compiler or sanitizer check steps in.
#pragma once

#include <csignal>

namespace quarnelo::testing {

inline int divide_integers(int dividend, int divisor) {
#if defined(__i386__) || defined(__x86_64__)
    int quotient = dividend;
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx", "cc");
    return quotient;
#else
    // ARM's division does not fault (its quotient by zero is 0): the fault an
    // x86 processor raises for it is raised here, so the runtime's handler
    // meets the same signal.
    if (divisor == 0) {
        std::raise(SIGFPE);
        return 0;
    }
    return dividend / divisor;
#endif
}

}  // namespace quarnelo::testing
