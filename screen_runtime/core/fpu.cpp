// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#if defined(__i386__) || defined(__x86_64__)
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#else
#include <cfenv>
#endif

#include "screen_runtime/runtime.hpp"

namespace screen_runtime {

void set_extended_precision() {
#if defined(__i386__) || defined(__x86_64__)
    // x87 control word: all exceptions masked (bits 0-5), 64-bit significands
    // (precision control 11b), rounding to nearest (00b).
    std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    control = static_cast<std::uint16_t>((control & ~0x0F3Fu) | 0x033Fu);
    asm volatile("fldcw %0" : : "m"(control));
#if defined(__SSE__)
    // The SSE unit does double and single arithmetic on x86-64: masked, to nearest.
    _mm_setcsr((_mm_getcsr() & ~0x6000u) | 0x1F80u);
#endif
#else
    // No unit with a precision setting: `extended` forms those values in
    // software. Exceptions are masked by default on such systems; the
    // rounding is made sure of.
    std::fesetround(FE_TONEAREST);
#endif
}

}  // namespace screen_runtime
