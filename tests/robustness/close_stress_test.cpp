// SPDX-License-Identifier: GPL-2.0-or-later
// Closing at any moment: many short runs, each sent a close request (a
// signal, as the headless front end gets it) in a chosen phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "tests/support/child_process.hpp"
#include "tests/support/signal_delivery.hpp"

namespace {

using namespace std::chrono_literals;
using quarnelo::testing::child_process;

// Starts the short program as a child process many times, waits for the line that marks a phase,
// sends a close signal and requires exit status 0. close_in_phase does one such run and shapes the
// child's environment so that the phase comes up or lasts long enough. In the first test worker
// threads divide the runs by index and collect the results under a mutex; they are judged and
// grouped by phase after the join. The second test sends each of three signals during a long
// sweep.
const char* const phases[] = {"start-up", "banner", "sweep", "box", "key wait", "end prompt"};

struct run_result {
    std::string phase;
    // 0 is a good end, -1 means no exit within the minute, and -2 that the awaited phase line
    // never came.
    int status;
    double latency_ms;
    std::string errors;
};

// The seed alone decides the length of the pause, so a case can be repeated with the same delay.
run_result close_in_phase(const std::string& phase, unsigned seed) {
    std::mt19937 random(seed);
    // The remainder by most + 1 makes both ends possible: pause_ms(3) asks for 0, 1, 2 or 3 ms.
    const auto pause_ms = [&](int most) { std::this_thread::sleep_for(std::chrono::milliseconds(random() % (most + 1))); };
    // 200 passes keep the sweep from ending before the delayed signal; the later phases take one
    // pass, to be reached soon.
    const bool long_sweep = phase == "sweep" || phase == "start-up" || phase == "banner";
    std::map<std::string, std::string> env{{"SHORT_PASSES", long_sweep ? "200" : "1"}};
    if (phase == "box")
        env["SHORT_FAIL"] = "1";
    child_process child({SHORT_PROGRAM, "--headless"}, env);
    bool reached = true;
    if (phase == "start-up") {
        reached = child.wait_for_line("phase start-up");
        pause_ms(3);
    } else if (phase == "box") {
        reached = child.wait_for_line("[Unhandled Error #5]");
        pause_ms(10);
    } else if (phase == "end prompt") {
        reached = child.wait_for_line("phase key wait");
        // The end prompt lies behind the key wait, so a key must be sent once that wait has begun.
        child.write_input("k");
        reached = reached && child.wait_for_line("phase end prompt");
        pause_ms(10);
    } else {
        reached = child.wait_for_line("phase " + phase);
        pause_ms(phase == "sweep" ? 30 : 5);
    }
    // Read before the signal goes out, so the latency includes its delivery.
    const auto requested = child_process::clock::now();
    kill(child.pid(), SIGTERM);
    const int status = reached ? child.wait_exit(60s) : -2;
    const double latency =
        std::chrono::duration<double, std::milli>(child.exit_time() - requested).count();
    return {phase, status, latency, child.stderr_report()};
}

TEST(close_stress, a_close_in_any_phase_ends_the_run_with_status_0) {
    QUARNELO_SKIP_UNLESS_SIGNALS_KEEP_THREADS();
    constexpr int runs_per_phase = 35;  // 210 runs
    constexpr int workers = 5;
    std::vector<run_result> results;
    std::mutex results_mutex;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            // Worker 0 takes 0, 5, 10 and so on, worker 1 takes 1, 6, 11: each index below 210
            // falls to one worker. The 6 here and below must match the number of phases, so that i
            // % 6 gives each phase 35 runs.
            for (int i = w; i < runs_per_phase * 6; i += workers) {
                run_result r = close_in_phase(phases[i % 6], 1219u + static_cast<unsigned>(i));
                // Locked only after the child has ended, or the workers would run one at a time.
                std::lock_guard lock(results_mutex);
                results.push_back(std::move(r));
            }
        });
    for (std::thread& t : threads)
        t.join();

    ASSERT_EQ(results.size(), static_cast<std::size_t>(runs_per_phase * 6));
    for (const char* phase : phases) {
        std::vector<double> latencies;
        for (const run_result& r : results) {
            if (r.phase != phase)
                continue;
            EXPECT_EQ(r.status, 0) << phase << r.errors;
            latencies.push_back(r.latency_ms);
        }
        // The median and worst are read by position, so the list must be sorted and not empty;
        // with 35 values the median is at index 17.
        std::sort(latencies.begin(), latencies.end());
        std::printf("close in %-10s: %zu runs, latency median %.1f ms, worst %.1f ms\n", phase,
                    latencies.size(), latencies[latencies.size() / 2], latencies.back());
        // The latencies are shown, not judged: on a busy shared machine a
        // starved run took 4 s and once 11 s to end. The hang guard is the
        // minute each run is given to exit (status -1 otherwise).
    }
}

TEST(close_signals, each_ends_a_headless_run_with_status_0) {
    QUARNELO_SKIP_UNLESS_SIGNALS_KEEP_THREADS();
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        child_process child({SHORT_PROGRAM, "--headless"}, {{"SHORT_PASSES", "100000"}});
        ASSERT_TRUE(child.wait_for_line("phase sweep")) << child.stderr_report();
        kill(child.pid(), signal_number);
        EXPECT_EQ(child.wait_exit(60s), 0) << signal_number << child.stderr_report();
        EXPECT_NE(child.output().find("Short run"), std::string::npos)  // the page still printed
            << child.stderr_report();
    }
}

}  // namespace
