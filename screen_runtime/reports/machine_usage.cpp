// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/reports/machine_usage.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace screen_runtime::usage {
namespace {

// Reads the processor and wall-clock counters around a run, turns two readings into a usage
// record, decides from it whether the run was contended, and writes both as text and JSON. A
// caller takes a sample at each end and gives the pair to between(); contention_of() then judges
// the share and steal that between() worked out. A figure the system does not give stays an empty
// optional along this path and ends as null in the JSON. The clock rate is measured separately:
// between() leaves both clock fields empty for its caller to fill.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

#ifdef _WIN32
double filetime_seconds(const FILETIME& t) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 make 4294967296 ticks, about 429.5 s.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<double>(ticks) * 1e-7;  // 100 ns units
}
#endif

#ifdef __linux__
// The cpuN lines of /proc/stat for the allowed CPUs, summed: all their time
// and the steal column (the eighth number), in clock ticks.
void add_cpu_times(sample& into) {
    std::ifstream stat("/proc/stat");
    if (!stat)
        return;
    // The binary search below needs this list in increasing order. An empty list means the
    // affinity is unknown, and then every CPU line is counted.
    const std::vector<int> allowed = allowed_cpus();
    const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0, steal = 0;
    bool any = false;
    for (std::string line; std::getline(stat, line);) {
        // The first line, "cpu" and a space, is the sum over all CPUs and would count everything
        // twice; a digit in the fourth place marks a single CPU. The size test must come before
        // line[3] is read.
        if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        // Cutting "cpu" off leaves the CPU's number as the first field, so "cpu12 ..." reads 12
        // and then the time columns.
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        fields >> cpu;
        if (!allowed.empty() && !std::binary_search(allowed.begin(), allowed.end(), cpu))
            continue;
        // user nice system idle iowait irq softirq steal; guest time is
        // already inside user and nice.
        double value = 0, sum = 0;
        int column = 0;
        for (; column < 8 && fields >> value; ++column)
            sum += value;
        if (column < 8)
            return;  // a kernel without steal time: say nothing rather than 0
        total += sum;
        // After eight columns value still holds the last one read, which is steal.
        steal += value;
        any = true;
    }
    // Both totals are set together or not at all, so that a share of steal is not formed from half
    // a reading.
    if (any) {
        into.cpus_total_seconds = total * tick;
        into.cpus_steal_seconds = steal * tick;
    }
}

std::optional<double> one_minute_load() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    if (file >> load)
        return load;
    return std::nullopt;
}
#endif

// 100 dependent adds per turn: one cycle each, whatever the core's width.
// Register-wide operands, so the i686 build has its own form.
[[gnu::noinline]] bool run_chain(std::intptr_t turns) {
    std::uintptr_t sum = 0;
#if defined(__x86_64__) || defined(__i386__)
    // Each add needs the sum before it, so the core cannot run them side by side, and 100 to a
    // turn keep the loop's own dec and jnz a small part. volatile keeps the loop although nobody
    // reads the sum. turns must be at least 1: it is decremented before the test, so 0 would wrap
    // round.
    asm volatile("1:\n\t.rept 100\n\tadd $1, %0\n\t.endr\n\tdec %1\n\tjnz 1b" : "+r"(sum), "+r"(turns));
    return true;
#elif defined(__aarch64__)
    asm volatile("1:\n\t.rept 100\n\tadd %0, %0, #1\n\t.endr\n\tsubs %1, %1, #1\n\tb.ne 1b"
                 : "+r"(sum), "+r"(turns));
    return true;
#else
    (void)sum;
    (void)turns;
    return false;
#endif
}

// The chain's time on this thread's own processor time where it is fine
// grained (a preempted chain then does not count the wait), else the wall.
double chain_seconds(std::intptr_t turns) {
#ifdef _WIN32
    const double start = steady_seconds();
    run_chain(turns);
    return steady_seconds() - start;
#else
    // When the thread's clock cannot be read at either end the difference is 0, which
    // measure_clock_ghz() leaves out.
    const double start = thread_cpu_seconds().value_or(0);
    run_chain(turns);
    return thread_cpu_seconds().value_or(0) - start;
#endif
}

}  // namespace

std::optional<double> thread_cpu_seconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return std::nullopt;
    return filetime_seconds(kernel) + filetime_seconds(user);
#else
    timespec now;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return std::nullopt;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

std::vector<int> allowed_cpus() {
    std::vector<int> cpus;
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process 0 means the calling thread. Counting upwards gives the increasing order
    // add_cpu_times() relies on; a failed call leaves the list empty.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
#elif defined(_WIN32)
    // The mask has one bit per CPU. The 1 is widened to the mask's own type before the shift, so
    // that the bits above 31 are reached in a 64-bit build.
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
        for (int cpu = 0; cpu < static_cast<int>(8 * sizeof process_mask); ++cpu)
            if (process_mask & (static_cast<DWORD_PTR>(1) << cpu))
                cpus.push_back(cpu);
#endif
    return cpus;
}

std::optional<double> measure_clock_ghz() {
    constexpr std::intptr_t turns = 200000;  // 20 million adds, about 5 ms at 4 GHz
    // A single turn tells whether this processor has a chain at all, before any timing.
    if (!run_chain(1))
        return std::nullopt;
    chain_seconds(turns / 4);  // wakes the core up to its working clock
    // 0 stands for no reading yet. The smallest time is kept because disturbance lengthens a
    // chain.
    double best = 0;
    for (int i = 0; i < 5; ++i) {
        const double seconds = chain_seconds(turns);
        if (seconds > 0 && (best == 0 || seconds < best))
            best = seconds;
    }
    if (best == 0)
        return std::nullopt;
    // Adds per second at one cycle each: 20 million in 0.005 s are 4e9 a second, so 4 GHz.
    return turns * 100.0 / best / 1e9;
}

sample take_sample() {
    sample now;
    now.wall_seconds = steady_seconds();
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        now.user_seconds = filetime_seconds(user);
        now.system_seconds = filetime_seconds(kernel);
    }
#else
    rusage self{};
    // When the call fails the two times keep their 0 from the sample's defaults.
    if (getrusage(RUSAGE_SELF, &self) == 0) {
        now.user_seconds = static_cast<double>(self.ru_utime.tv_sec) + self.ru_utime.tv_usec * 1e-6;
        now.system_seconds = static_cast<double>(self.ru_stime.tv_sec) + self.ru_stime.tv_usec * 1e-6;
    }
#endif
#ifdef __linux__
    add_cpu_times(now);
    now.load_average = one_minute_load();
#endif
    return now;
}

machine_usage between(const sample& start, const sample& end, std::optional<double> thread_seconds,
                      std::optional<double> program_seconds) {
    machine_usage usage;
    usage.wall_seconds = end.wall_seconds - start.wall_seconds;
    usage.user_seconds = end.user_seconds - start.user_seconds;
    usage.system_seconds = end.system_seconds - start.system_seconds;
    usage.thread_seconds = thread_seconds;
    // A measured time of 0 would divide by zero, so it gives no share. 4.5 s of thread time in a 5
    // s result is a share of 0.9.
    if (thread_seconds && program_seconds && *program_seconds > 0)
        usage.share = *thread_seconds / *program_seconds;
    if (start.cpus_total_seconds && end.cpus_total_seconds && start.cpus_steal_seconds && end.cpus_steal_seconds) {
        const double total = *end.cpus_total_seconds - *start.cpus_total_seconds;
        // Two samples within one clock tick can show no time passed, and then there is no
        // percentage. With 40 s of CPU time of which 1 s was stolen it is 2.5.
        if (total > 0)
            usage.steal_percent = 100 * (*end.cpus_steal_seconds - *start.cpus_steal_seconds) / total;
    }
    usage.load_average_start = start.load_average;
    usage.load_average_end = end.load_average;
    // The affinity is read now, not when the samples were taken.
    usage.cpus = allowed_cpus();
    return usage;
}

std::optional<contention> contention_of(const machine_usage& usage) {
    contention found;
    // Both limits are strict: a share of exactly 0.9 or a steal of exactly 2 % is no contention.
    // Only the figures that crossed their limit are copied, so the set fields say what was wrong.
    if (usage.share && *usage.share < least_share)
        found.share = usage.share;
    if (usage.steal_percent && *usage.steal_percent > most_steal_percent)
        found.steal_percent = usage.steal_percent;
    if (!found.share && !found.steal_percent)
        return std::nullopt;
    return found;
}

std::string contention_warning(const contention& found, const machine_usage& usage) {
    char text[256];
    std::string line = "the machine was busy:";
    if (found.share) {
        // The program's own seconds are not kept in the usage, so they are recovered by dividing:
        // 4 s of thread time at a share of 0.5 were 8 s measured. The usage must therefore be the
        // one the contention was found in.
        std::snprintf(text, sizeof text, " the program's thread ran %.0f %% of the time it measured (%.3g s of %.3g s)",
                      100 * *found.share, usage.thread_seconds.value_or(0),
                      usage.thread_seconds.value_or(0) / *found.share);
        line += text;
    }
    if (found.steal_percent) {
        // The semicolon parts the two reasons and is left out when steal is the only one.
        std::snprintf(text, sizeof text, "%s the hypervisor took %.1f %% of its CPUs' time", found.share ? ";" : "",
                      *found.steal_percent);
        line += text;
    }
    return line + "; the result is slower than this machine and build";
}

namespace {

nlohmann::ordered_json number_or_null(const std::optional<double>& value) {
    // Both arms are built as JSON values because a conditional needs one common type.
    return value && std::isfinite(*value) ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json usage_json(const machine_usage& usage) {
    nlohmann::ordered_json out;
    out["wall_seconds"] = usage.wall_seconds;
    out["user_seconds"] = usage.user_seconds;
    out["system_seconds"] = usage.system_seconds;
    out["thread_seconds"] = number_or_null(usage.thread_seconds);
    out["share"] = number_or_null(usage.share);
    out["steal_percent"] = number_or_null(usage.steal_percent);
    out["load_average_start"] = number_or_null(usage.load_average_start);
    out["load_average_end"] = number_or_null(usage.load_average_end);
    out["cpus"] = usage.cpus;
    out["clock_ghz_before"] = number_or_null(usage.clock_ghz_before);
    out["clock_ghz_after"] = number_or_null(usage.clock_ghz_after);
    return out;
}

nlohmann::ordered_json contention_json(const std::optional<contention>& found) {
    // The null pointer converts to a JSON null, so the field can stand in the report even for a
    // quiet run.
    if (!found)
        return nullptr;
    nlohmann::ordered_json out;
    out["share"] = number_or_null(found->share);
    out["steal_percent"] = number_or_null(found->steal_percent);
    return out;
}

}  // namespace screen_runtime::usage
