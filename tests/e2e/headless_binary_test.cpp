// The real quarnelo binary, headless, as a user runs it from a shell.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/signal_delivery.hpp"

namespace {

struct outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs the binary with arguments, standard input from `input_path`; when
// term_after_ms is set, sends SIGTERM that long after the start.
outcome run_quarnelo(std::vector<std::string> arguments, const char* input_path = "/dev/null",
                     int term_after_ms = -1) {
    const std::string base = ::testing::TempDir() + "quarnelo_" + std::to_string(getpid());
    const std::string out_path = base + ".out", err_path = base + ".err";
    const pid_t child = fork();
    if (child == 0) {
        freopen(input_path, "rb", stdin);
        freopen(out_path.c_str(), "wb", stdout);
        freopen(err_path.c_str(), "wb", stderr);
        std::vector<char*> argv{const_cast<char*>(QUARNELO_BINARY)};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        unsetenv("DISPLAY");
        execv(QUARNELO_BINARY, argv.data());
        _exit(127);
    }
    if (term_after_ms >= 0) {
        usleep(static_cast<useconds_t>(term_after_ms) * 1000);
        kill(child, SIGTERM);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    outcome result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

TEST(headless_binary, full_run_prints_the_final_page_and_exits_0) {
    const outcome run = run_quarnelo({"--headless"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> page = lines_of(run.out);
    ASSERT_EQ(page.size(), 25u) << run.out;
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
    QUARNELO_SKIP_UNLESS_SIGNALS_KEEP_THREADS();
    const outcome run = run_quarnelo({"--headless"}, "/dev/zero", 1500);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> page = lines_of(run.out);
    ASSERT_EQ(page.size(), 25u) << run.out;
    EXPECT_FALSE(page[3].starts_with("Result:")) << page[3];
}

TEST(headless_binary, options) {
    const outcome help = run_quarnelo({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);

    const outcome version = run_quarnelo({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("quarnelo ")) << version.out;

    const outcome unknown = run_quarnelo({"--bogus"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("unknown option '--bogus'"), std::string::npos) << unknown.err;

    const outcome two = run_quarnelo({"--headless", "--headless"});
    EXPECT_EQ(two.status, 2);
}

}  // namespace
