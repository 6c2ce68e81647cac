// SPDX-License-Identifier: GPL-2.0-or-later
// The driver's counting loops: running value, final value and step in double,
// the counter a single that receives the running value on every iteration.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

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

// The value of the K-th iteration after `base` in a group of iterations:
// the group's one register and a constant, so the event path, which
// receives it, adds them and no copy keeps a register of its own.
template <class Integer, int K>
struct exact_count_after {
    std::ptrdiff_t base;  // the group's first value
    std::ptrdiff_t by;    // the step
    SCREEN_RUNTIME_HOT operator float() const {
        return static_cast<float>(static_cast<Integer>(base + K * by));
    }
};

namespace detail {

// Whole groups of Group iterations with no loop test between them: the
// number of iterations is known when the loop starts, so the values, their
// order and the counter left behind are those of the rolled loop; what is
// left over then runs rolled. Only the integer paths group.
template <class Counter, int Group, class Body>
SCREEN_RUNTIME_HOT inline Counter grouped_iterations(Counter running, Counter last, Counter by, Body& body) {
    if constexpr (Group > 1) {
        const std::ptrdiff_t span = static_cast<std::ptrdiff_t>(last) - running;
        if (by != 0 && (span == 0 || (span > 0) == (by > 0))) {
            const std::ptrdiff_t iterations = span / by + 1;
            for (std::ptrdiff_t groups = iterations / Group; groups > 0; --groups) {
                [&]<int... K>(std::integer_sequence<int, K...>) SCREEN_RUNTIME_HOT {
                    (body(exact_count_after<Counter, K>{running, by}), ...);
                }(std::make_integer_sequence<int, Group>{});
                running = static_cast<Counter>(running + Group * by);
            }
        }
    }
    return running;
}

template <class Counter, int Group = 1, class Body>
SCREEN_RUNTIME_HOT inline void integer_loop(float& counter, double start, double final_value, double step,
                                         Body& body) {
    const bool counting_down = step < 0;
    const auto last = static_cast<Counter>(final_value);
    const auto by = static_cast<Counter>(step);
    const auto first = grouped_iterations<Counter, Group>(static_cast<Counter>(start), last, by, body);
    for (auto running = first;; running = static_cast<Counter>(running + by)) {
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
// With Group > 1 the integer paths run Group iterations per loop test (the
// body then gets an exact_count_after); the values are the same.
template <int Group = 1, class Body>
SCREEN_RUNTIME_HOT inline void counting_loop(float& counter, double start, double final_value, double step, Body&& body) {
    switch (choose_loop(start, final_value, step)) {
    case loop_kind::narrow:
        return detail::integer_loop<std::int16_t, Group>(counter, start, final_value, step, body);
    case loop_kind::whole:
        return detail::integer_loop<std::int32_t, Group>(counter, start, final_value, step, body);
    case loop_kind::literal:
        return detail::literal_loop(counter, start, final_value, step, body);
    }
}

}  // namespace quarnelo
