// SPDX-License-Identifier: GPL-2.0-or-later
// Programs on the runtime started as Windows processes, headless: standard
// input from a file, the final page and reports read back from files; and
// --runs, which starts them again itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/report_json.hpp"

namespace {

// Starts programs as child processes with their standard streams tied to temporary files, waits
// for them to end, and checks the exit status and text they leave. run_process does the launching
// and hands back an outcome, which the tests search as text, split into page rows with lines_of,
// or read as a JSON report through parsed and field. The series tests add a series_folder, which
// becomes the child's temporary folder and shows what was left in it. Variables for a child are
// set in this process's own environment and put back afterwards, so runs must not overlap.
struct outcome {
    // Keeps this value when the process could not be created, so it matches none of the statuses
    // the tests expect.
    DWORD status = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

// Binary mode keeps carriage returns, which the check for '\r' in the help text depends on. A file
// that cannot be opened reads as empty; the Ctrl+Break test polls its counter file that way before
// it exists.
std::string slurp(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id keeps test processes running side by side apart, and the serial keeps calls
// within one apart: in process 1234 the first call with ".in" ends in quarnelo_1234_0.in.
std::wstring temp_path(const wchar_t* suffix) {
    static int serial = 0;
    wchar_t directory[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    return std::wstring(directory) + L"quarnelo_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(serial++) + suffix;
}

// The TRUE in the attributes lets a child inherit the handle; without it the child could not use
// the handles put in its STARTUPINFOW. Reading needs the file to exist already, while writing
// empties or creates it.
HANDLE inheritable(const std::wstring& path, bool writing) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                       writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Turns each byte into one wide character, which is right for ASCII text only.
std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Runs `program` with arguments; `input` is its whole standard input.
// `while_running`, if given, is called once it has started, with `flags`
// given to CreateProcess.
outcome run_process(const char* program, const std::vector<std::string>& arguments,
                    const std::string& input = "", const std::map<std::string, std::string>& env = {},
                    DWORD flags = 0, const std::function<void(const PROCESS_INFORMATION&)>& while_running = {}) {
    // Named before the variables below are set, because GetTempPathW follows TMP: a test that
    // redirects TMP would otherwise move these files into its own folder too.
    const std::wstring in_path = temp_path(L".in"), out_path = temp_path(L".out"),
                       err_path = temp_path(L".err");
    // The unnamed stream is destroyed at the end of this statement, so the input is flushed and
    // closed before it is opened again for the child.
    std::ofstream(in_path.c_str(), std::ios::binary) << input;
    // The program's path is quoted and may hold blanks. The arguments are joined as they are, so
    // each must be free of blanks and quotes.
    std::wstring command = L"\"" + widen(program) + L"\"";
    for (const std::string& argument : arguments)
        command += L" " + widen(argument);
    // What the variables held, put back after the run.
    std::map<std::string, std::optional<std::string>> before;
    // CreateProcessW below gets no environment block, so the child inherits this process's
    // variables; that is why they are changed here.
    for (const auto& [name, value] : env) {
        char held[32768];
        // The call returns the length without the terminator, 0 if the variable is unset, or the
        // size needed if the buffer is too small. An empty variable also gives 0, so it is
        // recorded as unset.
        const DWORD size = GetEnvironmentVariableA(name.c_str(), held, sizeof held);
        before[name] = size > 0 && size < sizeof held ? std::optional<std::string>(std::string(held, size))
                                                      : std::nullopt;
        SetEnvironmentVariableA(name.c_str(), value.c_str());
    }

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inheritable(in_path, false);
    start.hStdOutput = inheritable(out_path, true);
    start.hStdError = inheritable(err_path, true);
    PROCESS_INFORMATION child{};
    outcome result;
    // CreateProcessW may write into the command line, hence the modifiable data(). With no
    // application name given, the program is taken from the quoted first word.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &start, &child)) {
        if (while_running)
            while_running(child);
        // A hang guard only: a run that hangs fails instead of blocking CI.
        if (WaitForSingleObject(child.hProcess, 600000) != WAIT_OBJECT_0)
            TerminateProcess(child.hProcess, 0xDEAD);
        // A child that ended by itself gives its own status here; one cut off by the guard cannot
        // pass for status 0.
        GetExitCodeProcess(child.hProcess, &result.status);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    } else {
        result.err = "CreateProcess failed with error " + std::to_string(GetLastError());
    }
    // These handles do not share deletion, so DeleteFileW below would fail while they were open.
    for (HANDLE handle : {start.hStdInput, start.hStdOutput, start.hStdError})
        CloseHandle(handle);
    // A null value removes the variable, which restores one that was not set before.
    for (const auto& [name, value] : before)
        SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    // Appended, so that a CreateProcess error already in result.err is kept.
    result.out += slurp(out_path);
    result.err += slurp(err_path);
    for (const std::wstring& path : {in_path, out_path, err_path})
        DeleteFileW(path.c_str());
    return result;
}

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(windows_headless, options_and_their_exit_statuses) {
    const outcome help = run_process(QUARNELO_BINARY, {"--help"});
    EXPECT_EQ(help.status, 0u) << help.err;
    EXPECT_NE(help.out.find("--window"), std::string::npos) << help.out << help.err;
    EXPECT_NE(help.out.find("--headless"), std::string::npos) << help.out << help.err;
    EXPECT_EQ(help.out.find('\r'), std::string::npos) << "output must be byte for byte";

    const outcome version = run_process(QUARNELO_BINARY, {"--version"});
    EXPECT_EQ(version.status, 0u) << version.err;
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // version itself open.
    EXPECT_EQ(version.out.rfind("quarnelo ", 0), 0u) << version.out << version.err;

    const outcome unknown = run_process(QUARNELO_BINARY, {"--bogus"});
    EXPECT_EQ(unknown.status, 2u) << unknown.err;
    EXPECT_NE(unknown.err.find("unrecognized option '--bogus'"), std::string::npos) << unknown.err;
}

// The fault is passed as the program's first argument; the report must then appear in standard
// error, line breaks included.
struct fault_case {
    const char* fault;
    const char* report;
};

TEST(windows_headless, critical_errors_report_and_exit_0) {
    const fault_case cases[] = {
        {"divide", "[Critical Error]\nDivision by zero\n"},
        {"memory", "[Critical Error #7]\nOut of memory\n"},
    };
    for (const fault_case& c : cases) {
        const outcome run = run_process(FAULT_PROGRAM, {c.fault, "--headless"});
        EXPECT_EQ(run.status, 0u) << c.fault << ": " << run.err;
        EXPECT_NE(run.err.find(c.report), std::string::npos) << c.fault << ": " << run.err;
        const std::vector<std::string> page = lines_of(run.out);
        // Stops the test here if the page is empty, since page[0] is read next.
        ASSERT_GE(page.size(), 1u) << c.fault << ": " << run.err;
        EXPECT_EQ(page[0], "before the fault") << c.fault << ": " << run.err;
        EXPECT_EQ(run.out.find("no fault happened"), std::string::npos) << c.fault << ": " << run.err;
    }
}

// The whole input is the one key "n". The box must be reported, but the phase after it must not,
// which shows that the program did not carry on.
TEST(windows_headless, a_declined_failure_report_ends_with_status_0) {
    const outcome run = run_process(SHORT_PROGRAM, {"--headless"}, "n",
                                    {{"SHORT_PASSES", "1"}, {"SHORT_FAIL", "1"}});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_NE(run.err.find("phase box"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Continue?"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("phase after box"), std::string::npos) << run.err;
}

TEST(windows_headless, the_full_benchmark_prints_its_result_and_exits_0) {
    const outcome run = run_process(QUARNELO_BINARY, {"--headless"}, "ab");
    ASSERT_EQ(run.status, 0u) << run.err;
    const std::vector<std::string> page = lines_of(run.out);
    ASSERT_EQ(page.size(), 25u) << run.out << run.err;
    EXPECT_EQ(page[0], "Quarnelo [Windows]") << run.err;
    ASSERT_EQ(page[3].rfind("Result: ", 0), 0u) << page[3] << '\n' << run.err;
    // Skips the eight characters of "Result: "; stod then reads the number and ignores what
    // follows it.
    EXPECT_GT(std::stod(page[3].substr(8)), 0.0) << run.err;
    // "a" answered the result; the prompt then waited for a fresh key and
    // found the end of input instead.
    EXPECT_EQ(page[24], "Press any key to continue") << run.err;
}

using quarnelo::testing::report_json::value;
using kind = quarnelo::testing::report_json::value::kind;

// Parses the whole standard output, so any stray text beside the object fails the test. After a
// failed parse an empty value is returned, and the caller goes on without touching an empty
// optional.
value parsed(const outcome& run) {
    std::string error;
    const std::optional<value> v = quarnelo::testing::report_json::parse(run.out, error);
    EXPECT_TRUE(v && v->type == kind::object) << "not a JSON object: " << error << "\n" << run.out << run.err;
    return v ? *v : value{};
}

// The reference points into the object, which must outlive it. A missing field is recorded as a
// failure and stands in as a shared empty value, so the caller can still read from it.
const value& field(const value& object, const char* name) {
    static const value missing;
    const value* found = object.field(name);
    EXPECT_TRUE(found) << "no field '" << name << "' in\n" << quarnelo::testing::report_json::write(object);
    return found ? *found : missing;
}

// A temporary folder of its own for a series, with a blank in its name, so
// that the children's report files are quoted on their command lines.
struct series_folder {
    std::wstring path = temp_path(L" runs");
    series_folder() { CreateDirectoryW(path.c_str(), nullptr); }
    // RemoveDirectoryW removes only an empty folder, so the files go first.
    ~series_folder() {
        for (const std::wstring& name : entries())
            DeleteFileW((path + L"\\" + name).c_str());
        RemoveDirectoryW(path.c_str());
    }
    std::string narrow() const { return std::string(path.begin(), path.end()); }
    // The first entry comes from FindFirstFileW itself, hence the do loop. The folder's own "."
    // and ".." are left out, so an empty result means an empty folder.
    std::vector<std::wstring> entries() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }
};

TEST(windows_runs, runs_of_the_real_program_give_one_object_with_both_results) {
    const series_folder temp;
    const outcome run = run_process(QUARNELO_BINARY, {"--runs", "2", "--json"}, "",
                                    {{"TMP", temp.narrow()}, {"TEMP", temp.narrow()}});
    ASSERT_EQ(run.status, 0u) << run.err;
    const value report = parsed(run);
    EXPECT_EQ(field(report, "program").text, "quarnelo");
    EXPECT_EQ(field(report, "front_end").text, "headless");
    EXPECT_EQ(field(report, "runs_requested").numeric, 2) << run.err;
    EXPECT_EQ(field(report, "runs_measured").numeric, 2) << run.err;
    EXPECT_EQ(field(report, "stopped").type, kind::null) << run.err;
    const value& runs = field(report, "runs");
    ASSERT_EQ(runs.items.size(), 2u) << run.out << run.err;
    double sum = 0;
    for (const value& one : runs.items) {
        EXPECT_EQ(field(one, "end").text, "finished") << run.out << run.err;
        EXPECT_EQ(field(one, "failure").type, kind::null) << run.out << run.err;
        EXPECT_EQ(field(one, "result_text").text.rfind("Result: ", 0), 0u) << run.out;
        EXPECT_GT(field(one, "result_seconds").numeric, 0) << run.out;
        sum += field(one, "result_seconds").numeric;
    }
    // Compared with a tolerance of a few units in the last place, since the two means may be
    // rounded differently.
    EXPECT_DOUBLE_EQ(field(report, "mean").numeric, sum / 2);
    EXPECT_EQ(field(report, "standard_deviation").type, kind::number);
    EXPECT_NE(run.err.find("run 2 of 2: "), std::string::npos) << run.err;
    EXPECT_TRUE(temp.entries().empty()) << "a run's report file was left in the temporary folder";
}

TEST(windows_runs, a_failed_run_is_named_and_the_measured_ones_are_kept) {
    const series_folder temp;
    const outcome run = run_process(RESULT_PROGRAM, {"--runs", "4"}, "",
                                    {{"TMP", temp.narrow()},
                                     {"TEMP", temp.narrow()},
                                     {"RESULT_COUNTER", temp.narrow() + "\\count"},
                                     {"RESULT_VALUES", "1.5,2.5"},
                                     {"RESULT_CRASH_RUN", "3"}});
    EXPECT_EQ(run.status, 1u) << run.err;
    // For 1.5 and 2.5 the mean is 2 and the squared deviations sum to 0.25 + 0.25 = 0.5; divided
    // by n - 1 = 1, the root is 0.707107. The bytes c2 b1 are the plus-minus sign in UTF-8.
    EXPECT_EQ(run.out,
              "run 1 of 4: 1.5 s\nrun 2 of 4: 2.5 s\n"
              "2 runs: mean 2 s \xc2\xb1 0.707107 s (standard deviation), median 2 s, min 1.5 s, max 2.5 s\n")
        << run.err;
    // abort() ends a Windows program with status 3.
    EXPECT_NE(run.err.find("result_program: run 3 of 4 failed: it ended with status 3 (an abort)\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("phase sweep 4"), std::string::npos) << "the series went on after the failure\n"
                                                               << run.err;
    // The counter was placed in this folder through RESULT_COUNTER, so it is the one file expected
    // to remain.
    const std::vector<std::wstring> left = temp.entries();
    EXPECT_TRUE(left.size() == 1 && left[0] == L"count") << "a run's report file was left in the temporary folder";
}

TEST(windows_runs, ctrl_break_to_the_series_closes_the_running_run_and_ends_the_series) {
    // The series and its runs share this process's console, as from a
    // command prompt; the Ctrl+Break goes to the series' group alone. They
    // are in a job, so that a series that cannot be reached ends with them.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    ASSERT_TRUE(job) << GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last handle to the job ends every process still in it.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    const series_folder temp;
    const std::wstring counter = temp.path + L"\\count";
    std::string sent;
    const auto interrupt = [&](const PROCESS_INFORMATION& series) {
        // The series is still suspended here, so it joins the job before it can start a run; the
        // runs it starts then belong to the job as well.
        AssignProcessToJobObject(job, series.hProcess);
        ResumeThread(series.hThread);
        // Run 2, the slow one, has started once the counter holds two marks.
        for (int waited = 0; waited < 300000; waited += 20) {
            // The 20 ms wait paces the polling and also notices a series that ended early, so the
            // loop does not sit out its five minutes.
            if (slurp(counter).size() >= 2 || WaitForSingleObject(series.hProcess, 20) == WAIT_OBJECT_0)
                break;
        }
        Sleep(500);  // into its sweep
        // CREATE_NEW_PROCESS_GROUP makes the series' process id its group id. Such a group starts
        // with Ctrl+C disabled, so Ctrl+Break is the event to send.
        if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, series.dwProcessId)) {
            sent = "sent";
        } else {
            sent = "error " + std::to_string(GetLastError());
            // Without this, run_process would wait for the whole series before the test could be
            // skipped.
            TerminateJobObject(job, 0xDEAD);
        }
    };
    const auto before = GetTickCount64();
    const outcome run = run_process(RESULT_PROGRAM, {"--runs", "5", "--json"}, "",
                                    {{"TMP", temp.narrow()},
                                     {"TEMP", temp.narrow()},
                                     {"RESULT_COUNTER", temp.narrow() + "\\count"},
                                     {"RESULT_SLOW_RUN", "2"}},
                                    CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED, interrupt);
    // Done before the skip below, so that the handle is released on that path too.
    CloseHandle(job);
    // Wine (8.0) has no console control events at all, not even to itself.
    if (sent != "sent")
        GTEST_SKIP() << "this console cannot send Ctrl+Break: " << sent;
    // The slow run alone takes 20 s or more.
    EXPECT_LT(GetTickCount64() - before, 60000u) << "the slow run was not closed\n" << run.err;
    ASSERT_EQ(run.status, 0u) << run.err;
    EXPECT_NE(run.err.find("result_program: stopped after 1 of 5 runs"), std::string::npos) << run.err;
    const value report = parsed(run);
    EXPECT_EQ(field(report, "stopped").text, "closed") << run.err;
    EXPECT_EQ(field(report, "runs_measured").numeric, 1) << run.err;
    const value& runs = field(report, "runs");
    // The closed run is still listed beside the finished one, though runs_measured counts only the
    // latter.
    ASSERT_EQ(runs.items.size(), 2u) << run.out << run.err;
    EXPECT_EQ(field(runs.items[1], "end").text, "closed") << run.out << run.err;
    EXPECT_EQ(field(runs.items[1], "result_seconds").type, kind::null) << run.out;
    EXPECT_EQ(slurp(counter).size(), 2u) << "the series went on after the close\n" << run.err;
}

}  // namespace
