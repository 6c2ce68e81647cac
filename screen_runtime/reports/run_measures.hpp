// SPDX-License-Identifier: GPL-2.0-or-later
// The measures around one run in this process, as the reports take them:
// samples before and after, the program's thread timed from inside, and the
// report's "machine" and "contention" with the warning a busy machine earns.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace screen_runtime::measures {

using plain_function = void (*)();

// Before the run: the first sample, and a core's clock rate when asked
// (about 30 ms). Only one run_meter is live at a time: the program's thread
// reports to it.
class run_meter {
public:
    explicit run_meter(bool measure_clock);
    ~run_meter();
    run_meter(const run_meter&) = delete;
    run_meter& operator=(const run_meter&) = delete;

    // `program` run as it is, its thread's processor time noted when it
    // ends, by return or by exception.
    plain_function timed(plain_function program);

    // After the run, every thread joined: {"machine": ..., "contention": ...}
    // against the program's own seconds where it showed them; a contended
    // run is said on standard error.
    nlohmann::ordered_json finish(std::optional<double> program_seconds, const char* program_name);

private:
    struct state;
    state* state_;
};

}  // namespace screen_runtime::measures
