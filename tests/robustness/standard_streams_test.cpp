// SPDX-License-Identifier: GPL-2.0-or-later
// What the process is given at its start: standard descriptors that lead
// nowhere or are closed, and signals that were ignored (nohup).
#include <gtest/gtest.h>

#include "tests/support/signal_delivery.hpp"

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/child_process.hpp"

namespace {

using namespace std::chrono_literals;
using quarnelo::testing::child_process;
using quarnelo::testing::child_setup;
using output = child_setup::output;

// Runs small programs as child processes whose standard streams are broken or closed, or whose
// signals start out ignored, and judges them from outside. Each test fills a child_setup first,
// because the child is started from it, then checks the exit status together with the text the
// child wrote or the signal masks the kernel shows for it. The tests that lose standard output
// share this prefix, which the system's reason for the failed write follows.
const std::string lost_page = "quarnelo: the final page could not be written to standard output: ";

// Input comes from the null device, so a wait for a key meets the end of input and the run
// finishes without the test sending anything.
child_setup short_run() {
    child_setup setup;
    setup.env = {{"SHORT_PASSES", "1"}};
    setup.input_path = quarnelo::testing::scratch_devices::get().null_path();
    return setup;
}

TEST(standard_output, a_page_that_cannot_be_written_is_one_line_and_status_1) {
    const struct {
        const char* name;
        output to;
        const char* why;
    } cases[] = {
        {"a full device", output::full_device, "No space left on device"},
        {"closed", output::closed, "Bad file descriptor"},
        {"a pipe nobody reads", output::reader_gone, "Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        child_setup setup = short_run();
        setup.stdout_to = c.to;
        child_process child({SHORT_PROGRAM, "--headless"}, setup);
        EXPECT_EQ(child.wait_exit(60s), 1) << child.stderr_report();
        const std::string errors = child.errors();
        // One search string across both lines also pins their order: the message comes directly
        // after the key wait's line, and the newline after the reason shows that nothing is
        // appended.
        EXPECT_NE(errors.find("phase key wait\n" + lost_page + c.why + "\n"), std::string::npos)
            << child.stderr_report();
        // The first and the last match coincide only when there is a single one. Both would also
        // be npos with no match, so this relies on the check above.
        EXPECT_EQ(errors.find(lost_page), errors.rfind(lost_page)) << "said once" << child.stderr_report();
    }
}

TEST(standard_output, a_critical_report_whose_page_is_lost_says_so_too) {
    child_setup setup;
    setup.input_path = quarnelo::testing::scratch_devices::get().null_path();
    setup.stdout_to = output::full_device;
    child_process child({FAULT_PROGRAM, "divide", "--headless"}, setup);
    EXPECT_EQ(child.wait_exit(60s), 1) << child.stderr_report();
    EXPECT_NE(child.errors().find("[Critical Error]\nDivision by zero\n" + lost_page + "No space left on device\n"),
              std::string::npos)
        << child.stderr_report();
}

// Gives an empty string for a file that cannot be opened as well as for an empty one.
std::string contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system gives a newly opened file the lowest free descriptor. With 2 closed and 0 and 1 in
// use, the program's own file could become 2 and receive whatever is written to standard error.
TEST(standard_descriptors, closed_ones_never_lend_their_number_to_a_file_opened_later) {
    const std::string file = ::testing::TempDir() + "quarnelo_open_file_" + std::to_string(getpid());
    const struct {
        const char* closed;
        bool close_stdout;
        int status;
    } cases[] = {
        {"standard error", false, 0},  // the failure report goes nowhere
        {"standard output", true, 1},  // the page goes nowhere, and that is said
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closed);
        child_setup setup;
        setup.env = {{"OPEN_FILE", file}};
        setup.input_path = quarnelo::testing::scratch_devices::get().null_path();
        // Exactly one stream is closed per case, so standard error can be read only in the
        // standard output case.
        setup.close_stderr = !c.close_stdout;
        if (c.close_stdout)
            setup.stdout_to = output::closed;
        child_process child({OPEN_FILE_PROGRAM, "--headless"}, setup);
        EXPECT_EQ(child.wait_exit(60s), c.status) << child.stderr_report();
        EXPECT_EQ(contents_of(file), "") << "the program's own file got the runtime's output";
        if (c.close_stdout) {
            EXPECT_NE(child.errors().find("[Unhandled Error #5]"), std::string::npos) << child.stderr_report();
            EXPECT_NE(child.errors().find(lost_page + "Bad file descriptor\n"), std::string::npos)
                << child.stderr_report();
        }
        // The next case uses the same path and must not find this one's file.
        std::remove(file.c_str());
    }
}

// The signal numbers a process's /proc status lists as ignored or caught.
bool in_mask(pid_t pid, const std::string& field, int signal_number) {
    // The mask is hexadecimal, with signal n at bit n - 1. For SIGINT, which is 2, a mask of 3
    // shifted right by 1 leaves 1, so the bit is set.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (signal_number - 1)) & 1;
    // Without this failure, a process that has gone would look like one whose bit is clear.
    ADD_FAILURE() << "no " << field << " for " << pid;
    return false;
}

TEST(close_signals, those_ignored_at_the_start_stay_ignored) {
    QUARNELO_SKIP_UNDER_EMULATOR("the signal dispositions are the emulator's");
    child_setup setup = short_run();
    setup.input_path.clear();  // keys from the pipe
    setup.ignored_signals = {SIGHUP, SIGINT};
    child_process child({SHORT_PROGRAM, "--headless"}, setup);
    // Reaching the key wait shows that start-up is over, so the masks read next are those the
    // program runs with.
    ASSERT_TRUE(child.wait_for_line("phase key wait")) << child.stderr_report();
    EXPECT_TRUE(in_mask(child.pid(), "SigIgn", SIGHUP));
    EXPECT_TRUE(in_mask(child.pid(), "SigIgn", SIGINT));
    EXPECT_TRUE(in_mask(child.pid(), "SigCgt", SIGTERM));  // not ignored: still a close
    // Had either signal still counted as a close, the key below would not bring the run to its end
    // prompt.
    kill(child.pid(), SIGHUP);
    kill(child.pid(), SIGINT);
    child.write_input("k");
    ASSERT_TRUE(child.wait_for_line("phase end prompt")) << child.stderr_report();
    child.close_input();  // a key now might come before the prompt discards the queue
    EXPECT_EQ(child.wait_exit(60s), 0) << child.stderr_report();
    EXPECT_NE(child.output().find("Press any key to continue"), std::string::npos) << child.output();
}

}  // namespace
