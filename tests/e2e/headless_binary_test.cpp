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
// term_after_ms is set, sends SIGTERM that long after the start; standard
// output goes to `output_path` instead of being kept when that is given.
outcome run_quarnelo(std::vector<std::string> arguments, const char* input_path = "/dev/null",
                     int term_after_ms = -1, const char* output_path = nullptr) {
    const std::string base = ::testing::TempDir() + "quarnelo_" + std::to_string(getpid());
    const std::string out_path = base + ".out", err_path = base + ".err";
    const pid_t child = fork();
    if (child == 0) {
        freopen(input_path, "rb", stdin);
        freopen(output_path ? output_path : out_path.c_str(), "wb", stdout);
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
    const outcome run = run_quarnelo({"--headless"}, "/dev/zero", 1500);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> page = lines_of(run.out);
    ASSERT_EQ(page.size(), 25u) << run.out;
    EXPECT_FALSE(page[3].starts_with("Result:")) << page[3];
}

TEST(headless_binary, help_and_version) {
    for (const char* option : {"--help", "-h", "--he" "lp", "--hel"}) {
        const outcome help = run_quarnelo({option});
        EXPECT_EQ(help.status, 0) << option << ": " << help.err;
        EXPECT_TRUE(help.out.starts_with("Usage: quarnelo [OPTION]...\n")) << help.out;
        for (const char* part : {"--headless", "-h, --help", "--version", "Exit status:", "Report bugs"})
            EXPECT_NE(help.out.find(part), std::string::npos) << part << " in\n" << help.out;
    }
    for (const char* option : {"--version", "--vers"}) {
        const outcome version = run_quarnelo({option});
        EXPECT_EQ(version.status, 0) << option << ": " << version.err;
        const std::vector<std::string> lines = lines_of(version.out);
        ASSERT_GE(lines.size(), 3u) << version.out;
        EXPECT_TRUE(lines[0].starts_with("quarnelo 1.")) << lines[0];
        EXPECT_EQ(lines[1], "Copyright (C) 2026 The Quarnelo developers.");
        EXPECT_TRUE(lines[2].starts_with("License GPLv2+")) << lines[2];
    }
    // The first of the two wins, as in GNU programs.
    EXPECT_TRUE(run_quarnelo({"--version", "--help"}).out.starts_with("quarnelo "));
    // "--" ends the options and takes nothing away.
    const outcome ended = run_quarnelo({"--version", "--"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_TRUE(ended.out.starts_with("quarnelo ")) << ended.out;
}

TEST(headless_binary, a_wrong_command_line_is_status_2_with_a_hint) {
    struct wrong_case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const wrong_case cases[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--version", "--bogus"}, "unrecognized option '--bogus'"},
        {{"--help", "extra"}, "extra operand 'extra'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"-hx"}, "invalid option -- 'x'"},
        {{"--", "--headless"}, "extra operand '--headless'"},
        {{"-"}, "extra operand '-'"},
        {{"--help=yes"}, "option '--help' doesn't allow an argument"},
        {{"--he"}, "option '--he' is ambiguous; possibilities:"},
        {{"--headless", "--headless"}, "only one front end can be chosen"},
    };
    for (const wrong_case& wrong : cases) {
        const outcome run = run_quarnelo(wrong.arguments);
        const std::string shown = wrong.arguments.front() + " ...: " + run.err;
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_TRUE(run.err.starts_with(std::string("quarnelo: ") + wrong.message)) << shown;
        EXPECT_NE(run.err.find("Try 'quarnelo --help' for more information."), std::string::npos) << shown;
    }
}

TEST(headless_binary, a_failed_write_of_help_or_version_is_an_error) {
    for (const char* option : {"--help", "--version"}) {
        const outcome run = run_quarnelo({option}, "/dev/null", -1, "/dev/full");
        EXPECT_EQ(run.status, 1) << option << ": " << run.err;
        EXPECT_NE(run.err.find("quarnelo: write error"), std::string::npos) << option << ": " << run.err;
    }
}

}  // namespace
