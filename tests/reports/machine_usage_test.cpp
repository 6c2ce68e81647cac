// SPDX-License-Identifier: GPL-2.0-or-later
// What a run got of the machine: the arithmetic between two samples, the
// contention rule at its edges, and the system's own counters as they move
// while this thread works.
#include <gtest/gtest.h>

#include <thread>

#include "screen_runtime/reports/machine_usage.hpp"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

using namespace screen_runtime;

TEST(machine_usage, a_run_is_the_difference_of_two_samples) {
    usage::sample start, end;
    start.wall_seconds = 100;
    end.wall_seconds = 170;
    start.user_seconds = 1;
    end.user_seconds = 11.8;
    start.system_seconds = 0.5;
    end.system_seconds = 0.75;
    start.cpus_total_seconds = 1000;
    end.cpus_total_seconds = 1140;
    start.cpus_steal_seconds = 10;
    end.cpus_steal_seconds = 17;
    start.load_average = 0.5;
    end.load_average = 3.25;
    const usage::machine_usage run = usage::between(start, end, 10.8, 69.67);
    EXPECT_DOUBLE_EQ(run.wall_seconds, 70);
    EXPECT_DOUBLE_EQ(run.user_seconds, 10.8);
    EXPECT_DOUBLE_EQ(run.system_seconds, 0.25);
    EXPECT_DOUBLE_EQ(*run.share, 10.8 / 69.67);
    EXPECT_DOUBLE_EQ(*run.steal_percent, 5);
    EXPECT_EQ(run.load_average_start, 0.5);
    EXPECT_EQ(run.load_average_end, 3.25);
    // Without the program's own seconds there is no share; without the
    // system's counters no steal.
    const usage::machine_usage bare = usage::between(usage::sample{}, usage::sample{}, 1.0, std::nullopt);
    EXPECT_FALSE(bare.share);
    EXPECT_FALSE(bare.steal_percent);
}

TEST(machine_usage, contention_is_a_share_below_nine_tenths_or_steal_above_two_percent) {
    const struct {
        std::optional<double> share, steal;
        bool contended;
    } cases[] = {
        {0.99, 0.0, false}, {0.9, 2.0, false},  {0.899, 0.0, true}, {0.155, std::nullopt, true},
        {1.0, 2.01, true},  {std::nullopt, std::nullopt, false},    {std::nullopt, 5.0, true},
    };
    for (const auto& c : cases) {
        usage::machine_usage run;
        run.share = c.share;
        run.steal_percent = c.steal;
        const std::optional<usage::contention> found = usage::contention_of(run);
        EXPECT_EQ(found.has_value(), c.contended) << c.share.value_or(-1) << " " << c.steal.value_or(-1);
        if (found) {
            EXPECT_NE(usage::contention_warning(*found, run).find("the machine was busy"), std::string::npos);
        }
    }
    usage::machine_usage slow;
    slow.share = 10.8 / 69.67;
    slow.thread_seconds = 10.8;
    EXPECT_EQ(usage::contention_warning(*usage::contention_of(slow), slow),
              "the machine was busy: the program's thread ran 16 % of the time it measured (10.8 s of 69.7 s); "
              "the result is slower than this machine and build");
    EXPECT_EQ(usage::contention_json(usage::contention_of(slow)).dump(), R"({"share":0.1550165063872542,"steal_percent":null})");
    EXPECT_TRUE(usage::contention_json(std::nullopt).is_null());
}

TEST(machine_usage, the_counters_move_with_this_threads_work) {
    const usage::sample start = usage::take_sample();
    const std::optional<double> thread_start = usage::thread_cpu_seconds();
    ASSERT_TRUE(thread_start);
    // Work until this thread has had 50 ms of a processor, however busy the machine.
    volatile unsigned long spin = 0;
    while (*usage::thread_cpu_seconds() - *thread_start < 0.05)
        for (int i = 0; i < 10000; ++i)
            spin = spin + 1;
    const usage::sample end = usage::take_sample();
    const usage::machine_usage run = usage::between(start, end, *usage::thread_cpu_seconds() - *thread_start, std::nullopt);
    // The process's times may come in clock ticks (15.6 ms on Windows) and
    // trail the thread's: a tick and more below its 50 ms still shows them move.
    EXPECT_GE(run.user_seconds + run.system_seconds, 0.03);
    EXPECT_GE(run.wall_seconds, 0.045);
    EXPECT_GE(*run.thread_seconds, 0.05);
#ifdef __linux__
    EXPECT_TRUE(end.cpus_total_seconds && end.cpus_steal_seconds && end.load_average);
    EXPECT_GE(*run.steal_percent, 0);
    EXPECT_LE(*run.steal_percent, 100);
#endif
}

#ifdef __linux__
TEST(machine_usage, the_cpus_are_the_affinity_of_the_process) {
    // In a thread of its own, so that the test's process keeps its CPUs.
    std::thread([] {
        const std::vector<int> all = usage::allowed_cpus();
        ASSERT_FALSE(all.empty());
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(all.back(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(usage::allowed_cpus(), std::vector<int>{all.back()});
    }).join();
}
#endif

TEST(machine_usage, the_clock_rate_is_a_plausible_core_clock) {
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
    const std::optional<double> ghz = usage::measure_clock_ghz();
    ASSERT_TRUE(ghz);
    // Under an emulator or on a loaded machine it reads low, never absurd.
    EXPECT_GT(*ghz, 0.05);
    EXPECT_LT(*ghz, 10);
#else
    EXPECT_FALSE(usage::measure_clock_ghz());
#endif
}

}  // namespace
