// SPDX-License-Identifier: GPL-2.0-or-later
// The driver's counting loops: running value, final value and step in double,
// the counter a single that receives the running value on every iteration.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "screen_runtime/core/extended.hpp"
#include "screen_runtime/runtime.hpp"

// The loops and their bodies are the benchmark's hot path: they are inlined
// into one function (SCREEN_RUNTIME_HOT) whatever the optimiser's size estimate says.

namespace quarnelo {

// How a counting loop may run without changing a single value it produces.
enum class loop_kind {
    literal,  // double running value, summed at extended precision each step
    whole,    // every value a whole number within 2^24: a 32-bit counter
    narrow,   // the same within 16 bits, where the optimiser sees the single exact
};

// Every value such a loop can take, including the one past the end, is a whole
// number a single holds exactly (and no negative zero), so an integer counter
// gives the same values. Within 16 bits the optimiser can see that a single
// holds the counter exactly, and folds rounding it back to an integer.
SCREEN_RUNTIME_HOT inline loop_kind choose_loop(double start, double final_value, double step) {
    const auto whole = [](double x) { return x == std::trunc(x); };
    if (!whole(start) || !whole(final_value) || !whole(step) || (start == 0 && std::signbit(start)))
        return loop_kind::literal;
    const double reach = std::fmax(std::fabs(start), std::fabs(final_value) + std::fabs(step));
    if (reach <= 32767.0)
        return loop_kind::narrow;
    if (reach <= 16777216.0)  // 2^24
        return loop_kind::whole;
    return loop_kind::literal;
}

// The counter's value handed to the body on the integer paths: converts to the
// same single, while letting the optimiser see it is a whole number of the
// loop's integer type. It is held at register width: held as that narrow type,
// the optimiser keeps an extra copy of the loop's index for the event path,
// one more instruction in the innermost loop.
template <class Integer>
struct exact_count {
    std::ptrdiff_t whole;  // always a value of Integer
    SCREEN_RUNTIME_HOT operator float() const { return static_cast<float>(static_cast<Integer>(whole)); }
};

namespace detail {

template <class Counter, class Body>
SCREEN_RUNTIME_HOT inline void integer_loop(float& counter, double start, double final_value, double step,
                                         Body& body) {
    const bool counting_down = step < 0;
    const auto last = static_cast<Counter>(final_value);
    const auto by = static_cast<Counter>(step);
    for (auto running = static_cast<Counter>(start);; running = static_cast<Counter>(running + by)) {
        if (counting_down ? running < last : running > last) {
            counter = static_cast<float>(running);
            return;
        }
        body(exact_count<Counter>{running});
    }
}

template <class Body>
SCREEN_RUNTIME_HOT inline void literal_loop(float& counter, double start, double final_value, double step,
                                         Body& body) {
    const bool counting_down = step < 0;
    double running = start;
    for (;;) {
        counter = static_cast<float>(running);
        if (counting_down ? running < final_value : running > final_value)
            return;
        body(counter);
        // The counter as stored, plus the step, summed at extended precision.
        running = screen_runtime::extended_sum(counter, step);
    }
}

}  // namespace detail

// Runs `body(value)` for counter = start, start + step, ... up to final_value;
// value converts to the counter's single. When the loop is left the counter
// holds the first value past the final one. Inside the loop the body reads the
// counter through its argument: on the integer paths the variable itself is
// brought up to date when the loop ends, so it need not be stored each time.
template <class Body>
SCREEN_RUNTIME_HOT inline void counting_loop(float& counter, double start, double final_value, double step, Body&& body) {
    switch (choose_loop(start, final_value, step)) {
    case loop_kind::narrow:
        return detail::integer_loop<std::int16_t>(counter, start, final_value, step, body);
    case loop_kind::whole:
        return detail::integer_loop<std::int32_t>(counter, start, final_value, step, body);
    case loop_kind::literal:
        return detail::literal_loop(counter, start, final_value, step, body);
    }
}

}  // namespace quarnelo
