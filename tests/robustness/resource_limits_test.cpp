// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up with too little memory for the threads of a run: every limit gives
// a normal run or the "Out of memory" critical report with status 0, never an
// abort.
#include <gtest/gtest.h>

#include "tests/support/signal_delivery.hpp"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"

namespace {

using namespace std::chrono_literals;
using quarnelo::testing::child_process;
using quarnelo::testing::child_setup;

#if defined(QUARNELO_SANITIZED)
// The sanitizers reserve terabytes of address space: no limit can apply.
constexpr bool limits_apply = false;
#else
constexpr bool limits_apply = true;
#endif

TEST(resource_limits, every_address_space_limit_ends_in_a_run_or_the_out_of_memory_report) {
    if (!limits_apply)
        GTEST_SKIP() << "address space limits do not apply under a sanitizer";
    QUARNELO_SKIP_UNDER_EMULATOR("the address space is the emulator's");
    struct result {
        long kib;
        int status;
        std::string errors, output, report;
    };
    // Several at once: each whole run waits up to a second for the clock.
    std::vector<result> results;
    std::mutex results_mutex;
    std::vector<std::thread> workers;
    constexpr long lowest = 16000, highest = 96000, step = 2000;
    constexpr int worker_count = 4;
    for (int w = 0; w < worker_count; ++w)
        workers.emplace_back([&, w] {
            for (long kib = lowest + w * step; kib <= highest; kib += worker_count * step) {
                child_setup setup;
                setup.env = {{"SHORT_PASSES", "1"}};
                setup.input_path = quarnelo::testing::scratch_devices::get().null_path();
                setup.address_space_kib = kib;
                child_process child({SHORT_PROGRAM, "--headless"}, setup);
                const int status = child.wait_exit(120s);
                result r{kib, status, child.errors(), child.output(), child.stderr_report()};
                std::lock_guard lock(results_mutex);
                results.push_back(std::move(r));
            }
        });
    for (std::thread& t : workers)
        t.join();

    int loader_failures = 0, reports = 0, runs = 0;
    for (const result& r : results) {
        SCOPED_TRACE("limit " + std::to_string(r.kib) + " KiB");
        if (r.status == 127 && r.errors.find("error while loading shared libraries") != std::string::npos) {
            ++loader_failures;  // too little to load the program: nothing of ours ran
            continue;
        }
        if (r.status != 0 || r.errors.find("terminate") != std::string::npos) {
            ADD_FAILURE() << "neither a run nor the report" << r.report;
            continue;
        }
        // The program may already run and mark its phases amid the report.
        if (r.errors.find("Critical Error #7") != std::string::npos &&
            r.errors.find("Out of memory") != std::string::npos) {
            ++reports;
        } else {
            EXPECT_NE(r.output.find("Short run"), std::string::npos) << r.output << r.report;
            EXPECT_NE(r.errors.find("phase key wait"), std::string::npos) << r.report;
            ++runs;
        }
    }
    std::printf("limits: %d too small to load, %d out of memory reports, %d whole runs\n", loader_failures,
                reports, runs);
    EXPECT_GT(reports, 0);
    EXPECT_GT(runs, 0);
}

}  // namespace
