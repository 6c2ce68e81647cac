// SPDX-License-Identifier: GPL-2.0-or-later
// The reports around a run, from the outside: --json and --result-file on the
// real binary and on a short program shaped like it, --runs with its
// statistics, a failing run and Ctrl+C, and the headless progress line,
// which appears on a terminal only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/report_json.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/report_schema.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using quarnelo::testing::child_process;
using quarnelo::testing::child_setup;
using quarnelo::testing::report_json::value;
using kind = quarnelo::testing::report_json::value::kind;

using outcome = quarnelo::testing::finished_run;
using quarnelo::testing::run_to_end;

value parsed(const std::string& text, const std::string& report) {
    std::string error;
    std::optional<value> v = quarnelo::testing::report_json::parse(text, error);
    EXPECT_TRUE(v && v->type == kind::object) << "not a JSON object: " << error << "\n" << text << report;
    // Every report a test makes is one the schema in docs/ accepts.
    EXPECT_EQ(quarnelo::testing::schema_problems(text), "") << text;
    return v ? *v : value{};
}

const value& field(const value& object, const char* name) {
    static const value missing;
    const value* found = object.field(name);
    EXPECT_TRUE(found) << "no field '" << name << "' in\n" << quarnelo::testing::report_json::write(object);
    return found ? *found : missing;
}

// The context every report carries.
void expect_context(const value& report, const char* program, const char* front_end) {
    EXPECT_EQ(field(report, "program").text, program);
    EXPECT_EQ(field(report, "front_end").text, front_end);
    EXPECT_EQ(field(report, "version").type, kind::string);
    EXPECT_TRUE(field(report, "compiler").text.starts_with("GCC ") ||
                field(report, "compiler").text.starts_with("Clang "))
        << field(report, "compiler").text;
    EXPECT_NE(field(report, "system").text, "");
    const value& model = field(report, "cpu_model");
    EXPECT_TRUE(model.type == kind::string || model.type == kind::null);
    EXPECT_GE(field(report, "cpu_cores").numeric, 1);
    EXPECT_TRUE(std::regex_match(field(report, "date_time").text,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << field(report, "date_time").text;
}

std::map<std::string, std::string> result_env(const std::string& counter, std::map<std::string, std::string> more) {
    more["RESULT_COUNTER"] = counter;
    more.emplace("RESULT_VALUES", "1.5,2.5,4,8,16");
    return more;
}

// A fresh counter file for a series of the result program's runs.
struct scratch {
    std::filesystem::path directory;
    scratch() {
        char pattern[] = "/tmp/quarnelo_reports_XXXXXX";
        directory = mkdtemp(pattern);
    }
    ~scratch() { std::filesystem::remove_all(directory); }
    std::string path(const char* name) const { return (directory / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// --runs starts this program's own file again, which under qemu-user is a
// program of another processor: the series is tested where it runs natively.
#ifdef QUARNELO_UNDER_EMULATOR
#define SKIP_SERIES_UNDER_EMULATOR() GTEST_SKIP() << "--runs re-executes the program, which qemu-user cannot follow"
#else
#define SKIP_SERIES_UNDER_EMULATOR() (void)0
#endif

child_setup with_env(std::map<std::string, std::string> env) {
    child_setup setup;
    setup.env = std::move(env);
    return setup;
}

TEST(run_reports, headless_json_is_one_object_with_the_result_shown_and_the_page) {
    const outcome r = run_to_end({QUARNELO_BINARY, "--headless", "--json"});
    ASSERT_EQ(r.status, 0) << r.report;
    const value report = parsed(r.out, r.report);  // the object alone: no page before or after it
    expect_context(report, "quarnelo", "headless");
    // Input at its end: the wait for a key after the result counts as a close.
    EXPECT_EQ(field(report, "end").text, "closed");
    EXPECT_EQ(field(report, "exit_status").numeric, 0);
    const std::string text = field(report, "result_text").text;
    ASSERT_TRUE(text.starts_with("Result: ")) << text << r.report;
    const double seconds = field(report, "result_seconds").numeric;
    EXPECT_GT(seconds, 0);
    EXPECT_NEAR(std::stod(text.substr(8)), seconds, seconds * 1e-6) << "the value behind " << text;
    const value& page = field(report, "page");
    ASSERT_EQ(page.items.size(), 25u);
    EXPECT_EQ(page.items[0].text, "Quarnelo [Windows]");
    EXPECT_EQ(page.items[3].text, text);
    std::string row_of_255;
    for (int i = 0; i < 80; ++i)
        row_of_255 += "\u00a0";  // code page 437's 255 as UTF-8
    EXPECT_EQ(page.items[4].text, row_of_255);
}

TEST(run_reports, runs_of_the_real_program_each_finish_with_a_result) {
    SKIP_SERIES_UNDER_EMULATOR();
    const outcome r = run_to_end({QUARNELO_BINARY, "--runs", "2", "--json"});
    ASSERT_EQ(r.status, 0) << r.report;
    const value report = parsed(r.out, r.report);
    expect_context(report, "quarnelo", "headless");
    EXPECT_EQ(field(report, "runs_requested").numeric, 2);
    EXPECT_EQ(field(report, "runs_measured").numeric, 2);
    EXPECT_EQ(field(report, "stopped").type, kind::null);
    const value& runs = field(report, "runs");
    ASSERT_EQ(runs.items.size(), 2u) << r.out;
    std::vector<double> seconds;
    for (const value& one : runs.items) {
        EXPECT_EQ(field(one, "end").text, "finished") << r.out;
        EXPECT_TRUE(field(one, "result_text").text.starts_with("Result: "));
        seconds.push_back(field(one, "result_seconds").numeric);
        EXPECT_GT(seconds.back(), 0);
    }
    EXPECT_DOUBLE_EQ(field(report, "mean").numeric, (seconds[0] + seconds[1]) / 2);
    EXPECT_DOUBLE_EQ(field(report, "min").numeric, std::min(seconds[0], seconds[1]));
    EXPECT_DOUBLE_EQ(field(report, "max").numeric, std::max(seconds[0], seconds[1]));
    EXPECT_NEAR(field(report, "standard_deviation").numeric, std::abs(seconds[0] - seconds[1]) / std::sqrt(2.0),
                1e-12);
    // With --json the lines for people go to standard error.
    EXPECT_NE(r.err.find("run 2 of 2: "), std::string::npos) << r.report;
}

// A program that shows no result in seconds: each run is measured by its
// wall time, with its CPU time beside it, and the series works as for one
// that does.
TEST(run_reports, runs_of_a_program_without_a_result_are_measured_by_their_time) {
    SKIP_SERIES_UNDER_EMULATOR();
    const outcome r = run_to_end({HELLO_SCREEN_PROGRAM, "--runs", "2", "--json"});
    ASSERT_EQ(r.status, 0) << r.report;
    const value report = parsed(r.out, r.report);
    expect_context(report, "hello_screen", "headless");
    EXPECT_EQ(field(report, "measure").text, "wall_seconds");
    EXPECT_EQ(field(report, "runs_measured").numeric, 2);
    EXPECT_EQ(field(report, "stopped").type, kind::null);
    const value& runs = field(report, "runs");
    ASSERT_EQ(runs.items.size(), 2u) << r.out;
    for (const value& one : runs.items) {
        EXPECT_EQ(field(one, "end").text, "finished") << r.out;
        EXPECT_EQ(field(one, "result_seconds").type, kind::null);
        EXPECT_GT(field(one, "wall_seconds").numeric, 0);
        EXPECT_GE(field(one, "cpu_seconds").numeric, 0);
        EXPECT_EQ(field(one, "failure").type, kind::null);
    }
    EXPECT_DOUBLE_EQ(field(report, "mean").numeric,
                     (field(runs.items[0], "wall_seconds").numeric + field(runs.items[1], "wall_seconds").numeric) / 2);
    EXPECT_NE(r.err.find("run 2 of 2: "), std::string::npos) << r.report;
}

TEST(run_reports, runs_print_each_result_and_the_spread) {
    SKIP_SERIES_UNDER_EMULATOR();
    scratch dir;
    const outcome text =
        run_to_end({RESULT_PROGRAM, "--runs=5"}, with_env(result_env(dir.path("count"), {})));
    ASSERT_EQ(text.status, 0) << text.report;
    // The summary as people read it, to the digits the 1/18.2 s clock
    // resolves, with the runs' own processor time beside it.
    EXPECT_TRUE(std::regex_match(
        text.out, std::regex("run 1 of 5: 1.5 s\nrun 2 of 5: 2.5 s\nrun 3 of 5: 4 s\nrun 4 of 5: 8 s\nrun 5 of 5: 16 s\n"
                             "  Time \\(mean ± σ\\):     6.40 s ± 5.91 s    \\[User: \\d+\\.\\d{3} s, System: \\d+\\.\\d{3} s\\]\n"
                             "  Median:              4.00 s\n"
                             "  Range \\(min … max\\):   1.50 s … 16.00 s    5 runs\n")))
        << text.out << text.report;

    std::filesystem::remove(dir.path("count"));
    const outcome json =
        run_to_end({RESULT_PROGRAM, "--runs", "5", "--json", "--result-file", dir.path("runs.json")},
                   with_env(result_env(dir.path("count"), {})));
    ASSERT_EQ(json.status, 0) << json.report;
    const value report = parsed(json.out, json.report);
    expect_context(report, "result_program", "headless");
    EXPECT_DOUBLE_EQ(field(report, "mean").numeric, 6.4);
    EXPECT_NEAR(field(report, "standard_deviation").numeric, std::sqrt(139.7 / 4), 1e-12);
    EXPECT_DOUBLE_EQ(field(report, "median").numeric, 4);
    EXPECT_DOUBLE_EQ(field(report, "min").numeric, 1.5);
    EXPECT_DOUBLE_EQ(field(report, "max").numeric, 16);
    ASSERT_EQ(field(report, "runs").items.size(), 5u);
    EXPECT_EQ(field(field(report, "runs").items[2], "result_text").text, "Result: 4");
    std::ifstream file(dir.path("runs.json"));
    const std::string in_file((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(in_file, json.out);
    // Each child's result file went with its run.
    EXPECT_EQ(dir.entries().size(), 2u);  // the counter and runs.json
}

TEST(run_reports, a_run_that_crashes_is_named_and_the_measured_ones_are_kept) {
    SKIP_SERIES_UNDER_EMULATOR();
    scratch dir;
    const outcome r = run_to_end({RESULT_PROGRAM, "--runs", "5", "--json"},
                                 with_env(result_env(dir.path("count"), {{"RESULT_CRASH_RUN", "3"}})));
    EXPECT_EQ(r.status, 1) << r.report;
    EXPECT_NE(r.err.find("result_program: run 3 of 5 failed: it was killed by signal 6"), std::string::npos)
        << r.report;
    const value report = parsed(r.out, r.report);
    EXPECT_EQ(field(report, "stopped").text, "failed");
    EXPECT_EQ(field(report, "runs_measured").numeric, 2);
    const value& runs = field(report, "runs");
    ASSERT_EQ(runs.items.size(), 3u) << r.out;
    EXPECT_NE(field(runs.items[2], "failure").text.find("signal 6"), std::string::npos);
    EXPECT_DOUBLE_EQ(field(report, "mean").numeric, 2);
}

TEST(run_reports, ctrl_c_during_a_run_closes_it_and_ends_the_series_with_what_was_measured) {
    SKIP_SERIES_UNDER_EMULATOR();
    scratch dir;
    child_process parent({RESULT_PROGRAM, "--runs", "5", "--json"},
                         with_env(result_env(dir.path("count"), {{"RESULT_SLOW_RUN", "2"}})));
    ASSERT_TRUE(parent.wait_for_line("phase sweep 2", 300s)) << parent.stderr_report();
    // To the series only, as `kill -INT` would: it passes the close on.
    kill(parent.pid(), SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    const int status = parent.wait_exit(300s);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 60s) << "the slow run was not closed";
    ASSERT_EQ(status, 0) << parent.stderr_report();
    EXPECT_NE(parent.errors().find("stopped after 1 of 5 runs"), std::string::npos) << parent.stderr_report();
    const value report = parsed(parent.output(), parent.stderr_report());
    EXPECT_EQ(field(report, "stopped").text, "closed");
    EXPECT_EQ(field(report, "runs_measured").numeric, 1);
    const value& runs = field(report, "runs");
    ASSERT_EQ(runs.items.size(), 2u) << parent.output();
    EXPECT_EQ(field(runs.items[1], "end").text, "closed");
    EXPECT_EQ(field(runs.items[1], "result_seconds").type, kind::null);
    EXPECT_DOUBLE_EQ(field(report, "mean").numeric, 1.5);
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (command) state ppid ...: the command may hold blanks, so after its last ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (rest >> state >> ppid && ppid == parent)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

TEST(run_reports, a_series_killed_during_a_run_leaves_nothing_in_the_temporary_folder) {
    SKIP_SERIES_UNDER_EMULATOR();
    scratch dir;
    const std::filesystem::path temporary = dir.directory / "tmp";
    std::filesystem::create_directory(temporary);
    child_process parent({RESULT_PROGRAM, "--runs", "3"},
                         with_env(result_env(dir.path("count"),
                                             {{"RESULT_SLOW_RUN", "2"}, {"TMPDIR", temporary.string()}})));
    ASSERT_TRUE(parent.wait_for_line("phase sweep 2", 300s)) << parent.stderr_report();
    std::vector<std::string> during;
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
        during.push_back(entry.path().filename().string());
    // The series and its running child, killed together: nothing survives to clean up.
    const std::vector<pid_t> runs = children_of(parent.pid());
    EXPECT_EQ(runs.size(), 1u);
    kill(parent.pid(), SIGKILL);
    for (const pid_t run : runs)
        kill(run, SIGKILL);
    parent.wait_exit(300s);
    EXPECT_EQ(during, std::vector<std::string>{}) << "the running child's report is on disk";
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST(run_reports, a_result_file_is_written_whole_or_its_failure_said_with_status_1) {
    scratch dir;
    const std::string target = dir.path("result.json");
    // Written: the page stays on standard output, the object goes to the file.
    const outcome written = run_to_end({RESULT_PROGRAM, "--headless", "--result-file=" + target},
                                       with_env(result_env(dir.path("count"), {})));
    ASSERT_EQ(written.status, 0) << written.report;
    EXPECT_TRUE(written.out.starts_with("Result program\n")) << written.out;
    std::ifstream file(target);
    const std::string in_file((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const value report = parsed(in_file, written.report);
    EXPECT_EQ(field(report, "result_seconds").numeric, 1.5);
    EXPECT_EQ(field(report, "end").text, "closed");

    // A directory that does not exist: said before the run, which does not start.
    const outcome missing =
        run_to_end({RESULT_PROGRAM, "--headless", "--result-file", dir.path("no/such/dir.json")});
    EXPECT_EQ(missing.status, 1) << missing.report;
    EXPECT_NE(missing.err.find("cannot write the result to '" + dir.path("no/such/dir.json") +
                               "': No such file or directory"),
              std::string::npos)
        << missing.report;
    EXPECT_EQ(missing.out, "");

    // A write that fails at the end (the file size limit): status 1, the old
    // file untouched, no half-written file left.
    std::ofstream(target) << "old";
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const rlimit small{200, before.rlim_max};
    child_setup limited = with_env(result_env(dir.path("count"), {}));
    limited.ignored_signals = {SIGXFSZ};
    limited.input_path = quarnelo::testing::scratch_devices::get().null_path();
    setrlimit(RLIMIT_FSIZE, &small);  // the child inherits it; restored at once
    child_process child({RESULT_PROGRAM, "--headless", "--result-file", target}, limited);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(child.wait_exit(300s), 1) << child.stderr_report();
    EXPECT_NE(child.errors().find("cannot write the result to '" + target + "': File too large"), std::string::npos)
        << child.stderr_report();
    std::ifstream old(target);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>()), "old");
    EXPECT_EQ(dir.entries().size(), 2u) << "a temporary file was left beside the target";
}

std::string contents_of(const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool is_report(const std::string& text) { return text.starts_with("{") && text.find("\"result_seconds\": 1.5") != std::string::npos; }

// What is at the result path decides how the report reaches it: nothing of
// the user's is replaced but a regular file, which keeps its mode and owner.
TEST(run_reports, a_result_file_replaces_only_a_regular_file_and_keeps_what_it_was) {
    if (geteuid() != 0)
        GTEST_SKIP() << "device nodes and a change of owner need root";
    scratch dir;
    const auto report_to = [&](const std::string& path) {
        std::filesystem::remove(dir.path("count"));
        return run_to_end({RESULT_PROGRAM, "--headless", "--result-file", path},
                          with_env(result_env(dir.path("count"), {})));
    };
    struct stat seen {};

    // A private file owned by another user: replaced whole, still private and theirs.
    const std::string private_file = dir.path("private.json");
    std::ofstream(private_file) << "old";
    ASSERT_EQ(chmod(private_file.c_str(), 0600), 0);
    ASSERT_EQ(chown(private_file.c_str(), 4321, 4321), 0);
    outcome r = report_to(private_file);
    ASSERT_EQ(r.status, 0) << r.report;
    EXPECT_TRUE(is_report(contents_of(private_file))) << contents_of(private_file);
    ASSERT_EQ(stat(private_file.c_str(), &seen), 0);
    EXPECT_EQ(seen.st_mode & 07777, 0600u);
    EXPECT_EQ(seen.st_uid, 4321u);
    EXPECT_EQ(seen.st_gid, 4321u);

    // A link, to a file and to nothing: the link stays, its target gets the report.
    const struct {
        const char* link;
        const char* target;
        bool target_exists;
    } links[] = {{"to_file", "target.json", true}, {"dangling", "made.json", false}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        if (l.target_exists)
            std::ofstream(dir.path(l.target)) << "old";
        std::filesystem::create_symlink(l.target, dir.path(l.link));  // relative, as ln -s makes them
        r = report_to(dir.path(l.link));
        ASSERT_EQ(r.status, 0) << r.report;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path(l.link)));
        EXPECT_TRUE(is_report(contents_of(dir.path(l.target)))) << contents_of(dir.path(l.target));
    }

    // Character devices: written into, never replaced; one that is full says so.
    const struct {
        const char* name;
        unsigned minor;  // of major 1: 3 discards, 7 is always full
        int status;
        const char* error;
    } devices[] = {{"null_device", 3, 0, ""}, {"full_device", 7, 1, "': No space left on device"}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        const std::string node = dir.path(d.name);
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, d.minor)), 0) << std::strerror(errno);
        r = report_to(node);
        EXPECT_EQ(r.status, d.status) << r.report;
        if (*d.error) {
            EXPECT_NE(r.err.find("cannot write the result to '" + node + d.error), std::string::npos) << r.report;
        }
        ASSERT_EQ(lstat(node.c_str(), &seen), 0);
        EXPECT_TRUE(S_ISCHR(seen.st_mode)) << "the device was replaced";
        EXPECT_EQ(seen.st_rdev, makedev(1, d.minor));
    }

    // A FIFO: its reader gets the report, and it stays a FIFO.
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Open without waiting, and read until the writer is gone: a run that
    // replaced the FIFO instead would leave a blocking reader waiting forever.
    const int reading = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reading, 0) << std::strerror(errno);
    std::string read_back;
    std::atomic<bool> run_over{false};
    std::thread reader([&] {
        for (;;) {
            pollfd ready{reading, POLLIN, 0};
            poll(&ready, 1, 50);
            char buffer[4096];
            const ssize_t got = read(reading, buffer, sizeof buffer);
            if (got > 0)
                read_back.append(buffer, static_cast<std::size_t>(got));
            else if ((got == 0 && !read_back.empty()) || run_over.load())
                break;
        }
    });
    r = report_to(fifo);
    run_over.store(true);
    reader.join();
    close(reading);
    EXPECT_EQ(r.status, 0) << r.report;
    EXPECT_TRUE(is_report(read_back)) << read_back;
    ASSERT_EQ(lstat(fifo.c_str(), &seen), 0);
    EXPECT_TRUE(S_ISFIFO(seen.st_mode));

    // "-" and /dev/stdout: the object alone on standard output, the page not.
    for (const char* name : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(name);
        r = report_to(name);
        ASSERT_EQ(r.status, 0) << r.report;
        EXPECT_EQ(field(parsed(r.out, r.report), "result_seconds").numeric, 1.5);
    }

    // A directory stays refused, before the run.
    r = report_to(dir.directory.string());
    EXPECT_EQ(r.status, 1) << r.report;
    EXPECT_NE(r.err.find("': Is a directory"), std::string::npos) << r.report;
    EXPECT_EQ(r.out, "");

    // Nothing was left beside any of them.
    for (const std::string& name : dir.entries())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(run_reports, wrong_report_options_are_command_line_errors) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--runs", "0"}, "invalid number of runs '0'"},
        {{"--runs=x"}, "invalid number of runs 'x'"},
        {{"--runs"}, "option '--runs' requires an argument"},
        {{"--result-file"}, "option '--result-file' requires an argument"},
        {{"--json=yes"}, "option '--json' doesn't allow an argument"},
        {{"--r", "3"}, "option '--r' is ambiguous"},
        {{"--runs", "2", "--scale", "2"}, "option '--scale' needs '--window' with '--runs'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{RESULT_PROGRAM};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const outcome r = run_to_end(argv);
        EXPECT_EQ(r.status, 2) << c.message << r.report;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.report;
        EXPECT_EQ(r.out, "");
    }
}

// The result program headless with standard error on a new terminal; what
// the terminal received.
std::string stderr_on_a_terminal(int& status) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return "no terminal: " + std::string(std::strerror(errno));
    const std::string terminal = ptsname(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* null_device = quarnelo::testing::scratch_devices::get().null_path().c_str();
    posix_spawn_file_actions_addopen(&actions, 0, null_device, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, null_device, O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<std::string> env_text{"RESULT_PASSES=60", "RESULT_PASS_MS=20"};
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(RESULT_PROGRAM), const_cast<char*>("--headless"), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, RESULT_PROGRAM, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return "not started: " + std::string(std::strerror(spawned));
    std::string received;
    const auto until = std::chrono::steady_clock::now() + 300s;
    for (bool ended = false; !ended && std::chrono::steady_clock::now() < until;) {
        ended = waitpid(child, &status, WNOHANG) == child;
        pollfd wait_for{master, POLLIN, 0};
        while (poll(&wait_for, 1, ended ? 0 : 20) > 0) {
            char buffer[4096];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(master);
    return received;
}

TEST(run_reports, a_headless_run_shows_its_progress_on_a_terminal_and_nowhere_else) {
    int status = -1;
    const std::string shown = stderr_on_a_terminal(status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; terminal got:\n" << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"(\rpass \d+ of 10000 +\d+\.\d % +elapsed \d+\.\d s +left )")))
        << shown;
    // The line is taken away at the end: blanks over it, back to its start.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\r') << shown;
    // After the program's own mark of its sweep, no new line: one line rewritten in place.
    EXPECT_EQ(shown.find('\n', shown.find("\rpass ")), std::string::npos) << "more than one line:\n" << shown;

    const outcome piped = run_to_end({RESULT_PROGRAM, "--headless"},
                                     with_env({{"RESULT_PASSES", "60"}, {"RESULT_PASS_MS", "20"}}));
    ASSERT_EQ(piped.status, 0) << piped.report;
    EXPECT_EQ(piped.err.find("pass "), std::string::npos) << piped.report;
}

}  // namespace
