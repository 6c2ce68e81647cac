// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/reports/run_measures.hpp"

#include <atomic>
#include <cstdio>

#include "screen_runtime/reports/machine_usage.hpp"

namespace screen_runtime::measures {
namespace {

// The program function is a plain pointer, so what the timed wrapper calls
// and what it found are kept here, for the one run at a time.
plain_function program_to_time = nullptr;
// A negative value stands for no time noted: finish() then hands on an empty optional instead of a
// number. It stays so when the timed program has not ended, or when the thread clock gave no
// reading.
std::atomic<double> program_thread_seconds{-1};

// The first reading is taken as `note` is constructed, the second in its destructor, which also
// runs while an exception unwinds.
void run_timed_program() {
    struct note_on_exit {
        std::optional<double> start = usage::thread_cpu_seconds();
        ~note_on_exit() {
            const std::optional<double> end = usage::thread_cpu_seconds();
            if (start && end)
                program_thread_seconds.store(*end - *start, std::memory_order_release);
        }
    } note;
    program_to_time();
}

}  // namespace

struct run_meter::state {
    usage::sample start;
    std::optional<double> clock_before;
    bool measure_clock = false;
};

run_meter::run_meter(bool measure_clock) : state_(new state) {
    state_->measure_clock = measure_clock;
    // Measured ahead of the first sample, so that the clock measurement's own work is not counted
    // as the run's.
    if (measure_clock)
        state_->clock_before = usage::measure_clock_ghz();
    // Cleared for this run; otherwise a time left by an earlier run could be reported as this
    // one's.
    program_thread_seconds.store(-1, std::memory_order_relaxed);
    state_->start = usage::take_sample();
}

run_meter::~run_meter() { delete state_; }

plain_function run_meter::timed(plain_function program) {
    program_to_time = program;
    return run_timed_program;
}

nlohmann::ordered_json run_meter::finish(std::optional<double> program_seconds, const char* program_name) {
    // Sampled before anything else here, so that the second clock measurement falls outside the
    // run, as the first one does.
    const usage::sample end = usage::take_sample();
    const double thread = program_thread_seconds.load(std::memory_order_acquire);
    usage::machine_usage run =
        usage::between(state_->start, end, thread >= 0 ? std::optional<double>(thread) : std::nullopt, program_seconds);
    run.clock_ghz_before = state_->clock_before;
    if (state_->measure_clock)
        run.clock_ghz_after = usage::measure_clock_ghz();
    const std::optional<usage::contention> found = usage::contention_of(run);
    if (found)
        std::fprintf(stderr, "%s: %s\n", program_name, usage::contention_warning(*found, run).c_str());
    nlohmann::ordered_json out;
    out["machine"] = usage::usage_json(run);
    out["contention"] = usage::contention_json(found);
    return out;
}

}  // namespace screen_runtime::measures
