// The real quarnelo binary, headless, as a user runs it from a shell.
#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"

namespace {

using namespace std::chrono_literals;
using quarnelo::testing::child_process;
using quarnelo::testing::child_setup;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct outcome {
    int status = -1;
    std::string out;
    std::string err;     // everything on standard error
    std::string report;  // for a failure message: how it ended and its standard error
};

// Runs the binary with arguments, standard input from `input_path`; when
// term_after_ms is set, sends SIGTERM that long after the program began to
// take it as a close.
outcome run_quarnelo(const std::vector<std::string>& arguments, const char* input_path = "/dev/null",
                     int term_after_ms = -1, child_setup setup = {}) {
    std::vector<std::string> argv{QUARNELO_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    setup.input_path = input_path;
    child_process child(argv, setup);
    if (term_after_ms >= 0) {
        // Counted from the moment SIGTERM is a close: on a loaded machine the
        // libraries alone may take longer to load than the delay.
        EXPECT_TRUE(child.wait_until_catching(SIGTERM)) << child.stderr_report();
        std::this_thread::sleep_for(std::chrono::milliseconds(term_after_ms));
        kill(child.pid(), SIGTERM);
    }
    outcome result;
    result.status = child.wait_exit(880s);  // just inside the test's own limit: a sanitizer build takes minutes
    result.out = child.output();
    result.err = child.errors();
    result.report = child.stderr_report();
    return result;
}

TEST(headless_binary, full_run_prints_the_final_page_and_exits_0) {
    const outcome run = run_quarnelo({"--headless"});
    ASSERT_EQ(run.status, 0) << run.report;
    const std::vector<std::string> page = lines_of(run.out);
    ASSERT_EQ(page.size(), 25u) << run.out << run.report;
    EXPECT_EQ(page[0], "Quarnelo [Windows]");
    ASSERT_TRUE(page[3].starts_with("Result: ")) << page[3];
    EXPECT_GT(std::stod(page[3].substr(8)), 0.0);
    const std::string light_grey_row = [] {
        std::string row;
        for (int i = 0; i < 80; ++i)
            row += "\u00a0";  // character 255
        return row;
    }();
    for (int row = 4; row <= 22; ++row)
        EXPECT_EQ(page[row], light_grey_row) << "row " << row + 1;
    EXPECT_EQ(page[23], "");
    EXPECT_EQ(page[24], "");
}

TEST(headless_binary, sigterm_during_the_run_exits_0_without_a_result) {
    const outcome run = run_quarnelo({"--headless"}, "/dev/zero", 1500);
    EXPECT_EQ(run.status, 0) << run.report;
    const std::vector<std::string> page = lines_of(run.out);
    ASSERT_EQ(page.size(), 25u) << run.out << run.report;
    EXPECT_FALSE(page[3].starts_with("Result:")) << page[3];
}

TEST(headless_binary, options) {
    const outcome help = run_quarnelo({"--help"});
    EXPECT_EQ(help.status, 0) << help.report;
    EXPECT_NE(help.out.find("--headless"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);

    const outcome version = run_quarnelo({"--version"});
    EXPECT_EQ(version.status, 0) << version.report;
    EXPECT_TRUE(version.out.starts_with("quarnelo ")) << version.out;

    const outcome unknown = run_quarnelo({"--bogus"});
    EXPECT_EQ(unknown.status, 2) << unknown.report;
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("unknown option '--bogus'"), std::string::npos) << unknown.report;

    const outcome two = run_quarnelo({"--headless", "--headless"});
    EXPECT_EQ(two.status, 2) << two.report;
}

// The reproducers as a user types them: too little memory for the run's
// threads, and a page that has nowhere to go.
TEST(headless_binary, start_up_without_memory_and_a_lost_page_are_said_and_not_aborted) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // no limit applies under them
    child_setup limited;
    limited.address_space_kib = 40000;
    const outcome starved = run_quarnelo({"--headless"}, "/dev/null", -1, limited);
    EXPECT_EQ(starved.status, 0) << starved.report;
    EXPECT_NE(starved.err.find("[Critical Error #7]\nOut of memory\n"), std::string::npos) << starved.report;
#endif
    child_setup full;
    full.stdout_to = child_setup::output::full_device;
    const outcome lost = run_quarnelo({"--headless"}, "/dev/null", 300, full);  // closed early: quick
    EXPECT_EQ(lost.status, 1) << lost.report;
    EXPECT_NE(lost.err.find("quarnelo: the final page could not be written to standard output: No space left on device\n"),
              std::string::npos)
        << lost.report;
}

}  // namespace
