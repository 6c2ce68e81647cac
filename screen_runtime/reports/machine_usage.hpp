// SPDX-License-Identifier: GPL-2.0-or-later
// What a run got of the machine: its wall and processor time, the processor
// time of the thread that ran the program, the steal time and load the
// system saw meanwhile, the CPUs the process may use and the clock rate of
// a core measured beside the run. A contended run then reads as contended,
// not as a slow machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace screen_runtime::usage {

// The counters as they stand at one moment; two of them make a run's usage.
struct sample {
    double wall_seconds = 0;    // a steady clock
    double user_seconds = 0;    // this process, all its threads
    double system_seconds = 0;
    // Summed over the CPUs this process may run on, in seconds, where the
    // system tells them (Linux /proc/stat): all their time and what the
    // hypervisor took of it.
    std::optional<double> cpus_total_seconds;
    std::optional<double> cpus_steal_seconds;
    std::optional<double> load_average;  // the one-minute figure
};

sample take_sample();

// The processor time of the calling thread, in seconds; none where the
// system cannot tell it.
std::optional<double> thread_cpu_seconds();

// The CPUs the process may run on (its affinity), in increasing order;
// empty where the system does not tell.
std::vector<int> allowed_cpus();

// The calling core's clock rate in GHz, from a chain of dependent adds (one
// cycle each on every core we know), the fastest of a few, about 30 ms in
// all; none on a processor without such a chain here.
std::optional<double> measure_clock_ghz();

struct machine_usage {
    double wall_seconds = 0;
    double user_seconds = 0;
    double system_seconds = 0;
    std::optional<double> thread_seconds;    // the program's own thread
    std::optional<double> share;             // thread_seconds over the program's own seconds
    std::optional<double> steal_percent;     // of the allowed CPUs' time over the run
    std::optional<double> load_average_start, load_average_end;
    std::vector<int> cpus;
    std::optional<double> clock_ghz_before, clock_ghz_after;
};

// The usage between two samples; `program_seconds` is the run's own measure
// (a benchmark's result), against which the thread's share of a core is
// taken; without it there is no share.
machine_usage between(const sample& start, const sample& end, std::optional<double> thread_seconds,
                      std::optional<double> program_seconds);

// A share of a core below this, or steal above the percentage, means the run
// waited for the machine and its result says more of the load than of the
// code.
constexpr double least_share = 0.9;
constexpr double most_steal_percent = 2.0;

struct contention {
    std::optional<double> share;          // when below least_share
    std::optional<double> steal_percent;  // when above most_steal_percent
};
std::optional<contention> contention_of(const machine_usage& usage);

// One line for standard error: "the machine was busy: ...", no newline.
std::string contention_warning(const contention& found, const machine_usage& usage);

// The report's "machine" object and its "contention" (null when none).
nlohmann::ordered_json usage_json(const machine_usage& usage);
nlohmann::ordered_json contention_json(const std::optional<contention>& found);

}  // namespace screen_runtime::usage
