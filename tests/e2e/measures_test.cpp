// SPDX-License-Identifier: GPL-2.0-or-later
// What a run got of the machine, warm-up runs and the exports, and
// --compare, from the outside: the real benchmark on a core it shares with
// a busy loop, and series of the short result program.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.hpp"
#include "tests/support/report_schema.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using quarnelo::testing::child_process;
using quarnelo::testing::child_setup;

using outcome = quarnelo::testing::finished_run;

// The variables in `env` are how a test steers the result program: RESULT_VALUES lists the results
// its runs report, and RESULT_COUNTER names the file that carries the place in that list from one
// run's process to the next.
outcome run(const std::vector<std::string>& argv, std::map<std::string, std::string> env = {}) {
    child_setup setup;
    setup.env = std::move(env);
    return quarnelo::testing::run_to_end(argv, setup);
}

// The report, checked against the schema as every report a test makes.
json report_of(const std::string& text, const std::string& report) {
    // With exceptions switched off, bad text gives a discarded value instead of a throw. The
    // `is_object` check then fails and prints the text together with the child's report.
    const json parsed = json::parse(text, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << "not a JSON object:\n" << text << report;
    // The schema check takes the raw text, not the parsed value, and an empty string means it
    // found no problem.
    EXPECT_EQ(quarnelo::testing::schema_problems(text), "") << text;
    return parsed;
}

// A file that cannot be opened gives an empty string, so a missing export shows up as a failed
// check in the caller and not as an error here.
std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A directory for one test. The destructor removes it with its contents, also when a failed ASSERT
// leaves the test early.
struct scratch {
    std::filesystem::path directory;
    scratch() {
        // `mkdtemp` writes the chosen name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/quarnelo_measures_XXXXXX";
        directory = mkdtemp(pattern);
    }
    ~scratch() { std::filesystem::remove_all(directory); }
    std::string path(const char* name) const { return (directory / name).string(); }
};

#ifdef QUARNELO_UNDER_EMULATOR
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test go on.
#define SKIP_UNDER_EMULATOR() GTEST_SKIP() << "qemu-user neither follows --runs nor keeps a core's share"
#else
#define SKIP_UNDER_EMULATOR() (void)0
#endif

// The last CPU this process may use, for the test thread and its children.
int last_allowed_cpu() {
    // The allowed set need not start at 0 or be without gaps: with CPUs 2 and 3 allowed the answer
    // is 3. If the call fails, the set stays empty and the answer is 0.
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            last = cpu;
    return last;
}

// A process that spins on one CPU until it is killed.
struct busy_loop {
    pid_t pid;
    explicit busy_loop(int cpu) {
        pid = fork();
        // The child stays in this branch for good, so it does not return into the test and run the
        // rest of it a second time.
        if (pid == 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            // `volatile` makes each increment a real memory access, so the compiler cannot drop
            // the loop and leave the core idle.
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
    }
    ~busy_loop() {
        kill(pid, SIGKILL);
        // Reaps the killed child, so that no zombie is left and the loop is off the core before
        // the next test measures anything.
        waitpid(pid, nullptr, 0);
    }
};

// This thread on one CPU while it lives: the children it starts inherit that.
struct pinned_thread {
    // The thread's earlier CPU set, put back by the destructor. Without that, the later tests and
    // their children would stay confined to one core.
    cpu_set_t before;
    explicit pinned_thread(int cpu) {
        sched_getaffinity(0, sizeof before, &before);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~pinned_thread() { sched_setaffinity(0, sizeof before, &before); }
};

// Two busy threads on one core get about half of it each, so the share should come out near 0.5.
// The limit of 0.9 leaves wide room for an uneven scheduler.
TEST(measures, a_run_on_a_core_shared_with_a_busy_loop_says_it_was_contended) {
    SKIP_UNDER_EMULATOR();
    const int cpu = last_allowed_cpu();
    const busy_loop beside(cpu);
    outcome r;
    {
        // Pinned just for the run: the inner block ends before the first ASSERT. `r` is declared
        // outside it so that the outcome outlives the pinning.
        const pinned_thread here(cpu);  // as taskset -c CPU would
        r = run({QUARNELO_BINARY, "--headless", "--json"});
    }
    ASSERT_EQ(r.status, 0) << r.report;
    const json report = report_of(r.out, r.report);
    const json& machine = report["machine"];
    // Shows that the pinning reached the child: with CPU 7 chosen, the report must list exactly
    // [7].
    EXPECT_EQ(machine["cpus"], json::array({cpu})) << machine;
    // ASSERT and not EXPECT, because the lines below index into this object.
    ASSERT_TRUE(report["contention"].is_object()) << report.dump(2) << r.report;
    EXPECT_LT(report["contention"]["share"].get<double>(), 0.9) << machine;
    EXPECT_EQ(report["contention"]["share"], machine["share"]);
    // The thread had about half the core: its processor time is about half the result.
    EXPECT_LT(machine["thread_seconds"].get<double>(), 0.9 * report["result_seconds"].get<double>()) << machine;
    // The notice is looked for on standard error, since with --json standard output must parse as
    // the report alone.
    EXPECT_NE(r.err.find("quarnelo: the machine was busy: the program's thread ran "), std::string::npos) << r.report;
}

TEST(measures, a_report_says_what_the_run_got_of_the_machine) {
    SKIP_UNDER_EMULATOR();
    const outcome r = run({RESULT_PROGRAM, "--headless", "--json"}, {{"RESULT_VALUES", "0.4"}});
    ASSERT_EQ(r.status, 0) << r.report;
    const json report = report_of(r.out, r.report);
    EXPECT_EQ(report["schema_version"], 2);
    const json& machine = report["machine"];
    EXPECT_GT(machine["wall_seconds"].get<double>(), 0.2) << machine;  // 20 passes of 10 ms at least
    // Zero is allowed here: a program that mostly sleeps may use too little processor time to be
    // counted.
    EXPECT_GE(machine["user_seconds"].get<double>(), 0) << machine;
    EXPECT_TRUE(machine["thread_seconds"].is_number()) << machine;
    EXPECT_GT(machine["clock_ghz_before"].get<double>(), 0) << machine;
    EXPECT_TRUE(machine["steal_percent"].is_number()) << machine;
    EXPECT_TRUE(machine["load_average_end"].is_number()) << machine;
    EXPECT_FALSE(machine["cpus"].empty()) << machine;
    // It slept through its "result": its thread had far less than the 0.4 s
    // it claims, which the rule reads as a busy machine.
    EXPECT_LT(machine["share"].get<double>(), 0.9) << machine;
    EXPECT_TRUE(report["contention"].is_object()) << report.dump(2);
}

// Six results serve one warm-up and five counted runs. The warm-up's 9 s differs from the other
// values, so its leaking into a statistic or a row would show.
TEST(measures, warmup_runs_are_shown_not_counted_and_the_exports_hold_the_counted_runs) {
    SKIP_UNDER_EMULATOR();
    scratch dir;
    const outcome r =
        run({RESULT_PROGRAM, "--runs", "5", "--warmup=1", "--export-csv", dir.path("runs.csv"),
             "--export-markdown=" + dir.path("runs.md"), "--result-file", dir.path("runs.json")},
            {{"RESULT_COUNTER", dir.path("count")}, {"RESULT_VALUES", "9,1.5,2.5,4,8,16"}});
    ASSERT_EQ(r.status, 0) << r.report;
    EXPECT_NE(r.out.find("warm-up run 1 of 1: 9 s (not counted)\nrun 1 of 5: 1.5 s\n"), std::string::npos)
        << r.out << r.report;
    // By hand: 1.5 + 2.5 + 4 + 8 + 16 = 32, and 32 / 5 = 6.4. The squared deviations add up to
    // 139.7, and the root of 139.7 / 4 is 5.91. With the warm-up counted, the mean would be 41 /
    // 6, about 6.83.
    EXPECT_NE(r.out.find("  Time (mean ± σ):     6.40 s ± 5.91 s"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Range (min … max):   1.50 s … 16.00 s    5 runs"), std::string::npos) << r.out;

    const json report = report_of(file_text(dir.path("runs.json")), r.report);
    EXPECT_EQ(report["warmup_runs"], 1);
    EXPECT_EQ(report["runs_measured"], 5);
    // An exact comparison works because the five results and their sum are exact in binary, and 32
    // / 5 rounds to the same double as 6.4.
    EXPECT_EQ(report["mean"], 6.4);
    ASSERT_EQ(report["runs"].size(), 6u);
    EXPECT_EQ(report["runs"][0]["warmup"], true);
    // Numbering starts again after the warm-up, so entries 0 and 1 both carry run 1 and the
    // `warmup` flag tells them apart.
    EXPECT_EQ(report["runs"][0]["run"], 1);
    EXPECT_EQ(report["runs"][0]["result_seconds"], 9);
    EXPECT_EQ(report["runs"][1]["warmup"], false);
    EXPECT_EQ(report["runs"][1]["run"], 1);

    std::vector<std::string> csv;
    std::istringstream lines(file_text(dir.path("runs.csv")));
    for (std::string line; std::getline(lines, line);)
        csv.push_back(line);
    // One header, five runs and five summary rows. The summary begins at index 6, with the mean
    // there and the median at index 8.
    ASSERT_EQ(csv.size(), 11u) << file_text(dir.path("runs.csv"));
    EXPECT_EQ(csv[0], "run,result_seconds,wall_seconds,user_seconds,system_seconds,share,end");
    const char* expected_results[] = {"1.5", "2.5", "4.0", "8.0", "16.0"};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(csv[1 + i].starts_with(std::to_string(i + 1) + "," + expected_results[i] + ",")) << csv[1 + i];
    EXPECT_TRUE(csv[6].starts_with("mean,6.4,")) << csv[6];
    EXPECT_TRUE(csv[8].starts_with("median,4.0,")) << csv[8];

    const std::string markdown = file_text(dir.path("runs.md"));
    EXPECT_TRUE(markdown.starts_with("| Run | Result [s] |")) << markdown;
    // The table gives results with two decimals, so the warm-up's 9 s would appear as 9.00.
    EXPECT_EQ(markdown.find("9.00"), std::string::npos) << "the warm-up run is not a row\n" << markdown;
    for (const char* row : {"| 1 | 1.50 |", "| 5 | 16.00 |", "| **mean** | 6.40 |", "| **median** | 4.00 |"})
        EXPECT_NE(markdown.find(row), std::string::npos) << row << "\n" << markdown;
}

// A series of the result program with these results, as --result-file gives it.
std::string series(const scratch& dir, const char* name, const char* values) {
    // Starts the list of values from its beginning. With the file of an earlier series still
    // there, this one would carry on from where that one stopped.
    std::filesystem::remove(dir.path("count"));
    const outcome r = run({RESULT_PROGRAM, "--runs", "5", "--result-file", dir.path(name)},
                          {{"RESULT_COUNTER", dir.path("count")}, {"RESULT_VALUES", values}});
    EXPECT_EQ(r.status, 0) << r.report;
    // Called for its checks alone; the parsed report is not needed here.
    report_of(file_text(dir.path(name)), r.report);
    return dir.path(name);
}

TEST(measures, compare_tells_a_real_slowdown_from_noise_and_fails_ci_on_it) {
    SKIP_UNDER_EMULATOR();
    scratch dir;
    // Five runs each on the 1/18.2 s grid, as two series of one build give them.
    const std::string old_runs = series(dir, "old.json", "4.3406,4.3956,4.2857,4.3406,4.4505");
    // The same five values as the old series in another order, so both medians are 4.3406 and the
    // comparison has no change to find.
    const std::string same = series(dir, "same.json", "4.3956,4.2857,4.4505,4.3406,4.3406");
    // Each value is about 1.5 times one of the old series: 4.3406 becomes 6.5109. The smallest,
    // 6.4286, still lies above the old maximum of 4.4505.
    const std::string slower = series(dir, "slower.json", "6.5109,6.5934,6.4286,6.5109,6.6758");

    const outcome noise = run({RESULT_PROGRAM, "--compare", old_runs, same, "--fail-if-slower=5"});
    EXPECT_EQ(noise.status, 0) << noise.report;
    EXPECT_NE(noise.out.find("Verdict: no difference the data can show"), std::string::npos) << noise.out;

    // Without --fail-if-slower a slowdown is reported but the status stays 0. The same pair with a
    // limit of 5 % gives status 1 below.
    const outcome slow = run({RESULT_PROGRAM, "--compare", old_runs, slower});
    EXPECT_EQ(slow.status, 0) << slow.report;
    EXPECT_NE(slow.out.find("Change of the median: +50.00 %"), std::string::npos) << slow.out;
    // With the two groups fully apart, 2 of the 252 ways to split ten values into two fives are
    // this extreme, counting both directions: 2 / 252 = 0.007937.
    EXPECT_NE(slow.out.find("p = 0.007937 (exact)"), std::string::npos) << slow.out;
    EXPECT_NE(slow.out.find("Verdict: NEW is slower, 1.5 times OLD's median"), std::string::npos) << slow.out;
    const outcome failing = run({RESULT_PROGRAM, "--compare=" + old_runs, slower, "--fail-if-slower", "5"});
    EXPECT_EQ(failing.status, 1) << failing.report;
    EXPECT_NE(failing.out.find("NEW is slower by more than 5 %"), std::string::npos) << failing.out;

    // A report of another schema version is refused, naming both.
    json other = json::parse(file_text(slower));
    // The version is the one field changed in a report that was just accepted, so the refusal can
    // come from nothing else.
    other["schema_version"] = 1;
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // child reads it.
    std::ofstream(dir.path("v1.json")) << other.dump();
    const outcome refused = run({RESULT_PROGRAM, "--compare", old_runs, dir.path("v1.json")});
    EXPECT_EQ(refused.status, 1) << refused.report;
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("result_program: --compare: the two reports are of different schema versions (2 and 1)"),
              std::string::npos)
        << refused.report;
    const outcome missing = run({RESULT_PROGRAM, "--compare", old_runs, dir.path("none.json")});
    EXPECT_EQ(missing.status, 1) << missing.report;
    EXPECT_NE(missing.err.find("cannot read '" + dir.path("none.json") + "': No such file or directory"),
              std::string::npos)
        << missing.report;
}

// The report files named here are not created. Status 2 with these messages therefore also shows
// that the options are judged before a file is opened. No series starts, so the test needs no skip
// under the emulator.
TEST(measures, options_that_cannot_work_together_are_command_line_errors) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--warmup=1"}, "option '--warmup' needs '--runs'"},
        {{"--runs=2", "--warmup=x"}, "invalid number of warm-up runs 'x' (a whole number from 0 to 1000000)"},
        {{"--fail-if-slower=5"}, "option '--fail-if-slower' needs '--compare'"},
        {{"--compare", "old.json"}, "option '--compare' needs two reports: --compare OLD.json NEW.json"},
        {{"--compare", "a.json", "b.json", "c.json"}, "extra operand 'c.json'"},
        {{"--compare", "a.json", "b.json", "--runs=2"}, "option '--compare' runs nothing: it takes no '--runs' or exports"},
        {{"--export-csv="}, "option '--export-csv' needs a file name, not an empty one"},
        {{"--export", "x"}, "option '--export' is ambiguous; possibilities: '--export-csv' '--export-markdown'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{RESULT_PROGRAM};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const outcome r = run(argv);
        EXPECT_EQ(r.status, 2) << c.message << r.report;
        // The whole of standard error is compared, so an extra line or a second complaint fails
        // the case too.
        EXPECT_EQ(r.err, std::string("result_program: ") + c.message +
                             "\nTry 'result_program --help' for more information.\n")
            << r.report;
    }
}

}  // namespace
