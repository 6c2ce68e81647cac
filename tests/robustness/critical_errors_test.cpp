// SPDX-License-Identifier: GPL-2.0-or-later
// The critical errors end the process with their box and status 0.
#include <gtest/gtest.h>

#include "tests/support/child_process.hpp"

namespace {

using namespace std::chrono_literals;
using quarnelo::testing::child_process;

TEST(critical_errors, show_their_box_and_exit_0) {
    const struct {
        const char* fault;
        const char* box;
    } cases[] = {
        {"divide", "[Critical Error]\nDivision by zero\n"},
        {"memory", "[Critical Error #7]\nOut of memory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
#if defined(QUARNELO_SANITIZED)
        // The sanitizers' operator new ends the process itself when memory
        // runs out, before any new-handler could run.
        if (std::string(c.fault) == "memory")
            continue;
#endif
        child_process child({FAULT_PROGRAM, c.fault, "--headless"});
        EXPECT_EQ(child.wait_exit(60s), 0) << child.stderr_report();
        EXPECT_NE(child.errors().find(c.box), std::string::npos) << child.stderr_report();
        EXPECT_NE(child.output().find("before the fault"), std::string::npos) << child.output() << child.stderr_report();
        EXPECT_EQ(child.output().find("no fault happened"), std::string::npos) << child.stderr_report();
    }
}

}  // namespace
