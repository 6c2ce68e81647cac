// The driver's counting loops: running value, final value and step in double,
// the counter a single that receives the running value on every iteration.
#pragma once

#include <cmath>
#include <cstdint>

// The loops and their bodies are the benchmark's hot path: they must be
// inlined into one function whatever the optimiser's size estimate says.
#if defined(__GNUC__)
#define QUARNELO_INLINE __attribute__((always_inline))
#else
#define QUARNELO_INLINE
#endif

namespace quarnelo {

// Every value such a loop can take is a whole number a single holds exactly
// (and no negative zero), so a whole-number counter gives the same values.
QUARNELO_INLINE inline bool whole_number_loop(double start, double final_value, double step) {
    constexpr double exact_limit = 16777216.0;  // 2^24
    const auto whole = [](double x) { return x == std::trunc(x); };
    return whole(start) && whole(final_value) && whole(step) && !(start == 0 && std::signbit(start)) &&
           std::fabs(start) <= exact_limit && std::fabs(final_value) + std::fabs(step) <= exact_limit;
}

// Runs `body` for counter = start, start + step, ... up to final_value. When
// the loop is left the counter holds the first value past the final one.
template <class Body>
QUARNELO_INLINE inline void counting_loop(float& counter, double start, double final_value, double step, Body&& body) {
    const bool counting_down = step < 0;
    if (whole_number_loop(start, final_value, step)) {
        const auto last = static_cast<std::int32_t>(final_value);
        const auto by = static_cast<std::int32_t>(step);
        for (auto running = static_cast<std::int32_t>(start);; running += by) {
            counter = static_cast<float>(running);
            if (counting_down ? running < last : running > last)
                return;
            body();
        }
    }
    double running = start;
    for (;;) {
        counter = static_cast<float>(running);
        if (counting_down ? running < final_value : running > final_value)
            return;
        body();
        // The counter as stored, plus the step, summed at extended precision.
        running = static_cast<double>(static_cast<long double>(counter) + step);
    }
}

}  // namespace quarnelo
