// SPDX-License-Identifier: GPL-2.0-or-later
// Programs on the runtime started as Windows processes, headless: standard
// input from a file, the final page and reports read back from files.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The status starts at 0xFFFFFFFF, so a child that never started cannot pass for one that exited
// with 0 or 2.
struct outcome {
    DWORD status = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

// Reads in binary mode so that a carriage return from the child stays visible to the tests. A file
// that cannot be opened gives an empty string.
std::string slurp(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id keeps test processes running side by side apart, and the counter keeps calls
// within one process apart: the first run in process 1234 gets quarnelo_1234_0.in,
// quarnelo_1234_1.out and quarnelo_1234_2.err. The counter is a plain static, so call this from
// one thread at a time.
std::wstring temp_path(const wchar_t* suffix) {
    static int serial = 0;
    wchar_t directory[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    return std::wstring(directory) + L"quarnelo_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(serial++) + suffix;
}

// The TRUE in the security attributes lets a child inherit the handle. Reading needs the file to
// exist already, while writing creates or empties it.
HANDLE inheritable(const std::wstring& path, bool writing) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                       writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Converts char by char without decoding, so it is right for ASCII text only.
std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Runs `program` with arguments; `input` is its whole standard input.
outcome run_process(const char* program, const std::vector<std::string>& arguments,
                    const std::string& input = "", const std::map<std::string, std::string>& env = {}) {
    const std::wstring in_path = temp_path(L".in"), out_path = temp_path(L".out"),
                       err_path = temp_path(L".err");
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // child's handle to it is opened.
    std::ofstream(in_path.c_str(), std::ios::binary) << input;
    // The quotes keep a program path with spaces in one piece. Arguments are joined as they are,
    // so one containing a space would reach the child as two.
    std::wstring command = L"\"" + widen(program) + L"\"";
    for (const std::string& argument : arguments)
        command += L" " + widen(argument);
    // The child gets no environment block of its own below and so inherits this process's, which
    // is why the variables are set here first.
    for (const auto& [name, value] : env)
        SetEnvironmentVariableA(name.c_str(), value.c_str());

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inheritable(in_path, false);
    start.hStdOutput = inheritable(out_path, true);
    start.hStdError = inheritable(err_path, true);
    PROCESS_INFORMATION child{};
    outcome result;
    // CreateProcessW may write into the command line, hence the mutable buffer. Handle inheritance
    // must be TRUE for the standard handles to reach the child.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child)) {
        // A hang guard only: a run that hangs fails instead of blocking CI.
        if (WaitForSingleObject(child.hProcess, 600000) != WAIT_OBJECT_0)
            TerminateProcess(child.hProcess, 0xDEAD);
        GetExitCodeProcess(child.hProcess, &result.status);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    } else {
        result.err = "CreateProcess failed with error " + std::to_string(GetLastError());
    }
    // These handles do not share deletion, so DeleteFileW below would fail while they were open.
    for (HANDLE handle : {start.hStdInput, start.hStdOutput, start.hStdError})
        CloseHandle(handle);
    // A null value removes the variable, so later runs do not see it. A value it had before the
    // run is not restored.
    for (const auto& entry : env)
        SetEnvironmentVariableA(entry.first.c_str(), nullptr);
    result.out += slurp(out_path);
    // Appended, not assigned, to keep the launch error stored above.
    result.err += slurp(err_path);
    for (const std::wstring& path : {in_path, out_path, err_path})
        DeleteFileW(path.c_str());
    return result;
}

// A final newline adds no empty line, but blank lines inside count: "a\n\nb\n" gives "a", "" and
// "b".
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
    // Searching backwards from position 0 can match only there, which makes this a prefix check.
    EXPECT_EQ(version.out.rfind("quarnelo ", 0), 0u) << version.out << version.err;

    const outcome unknown = run_process(QUARNELO_BINARY, {"--bogus"});
    EXPECT_EQ(unknown.status, 2u) << unknown.err;
    EXPECT_NE(unknown.err.find("unrecognized option '--bogus'"), std::string::npos) << unknown.err;
}

struct fault_case {
    const char* fault;
    const char* report;
};

// The exit status is 0 even after a fault, so the proof lies in the report on standard error, the
// page written beforehand and the absence of the text "no fault happened".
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
        ASSERT_GE(page.size(), 1u) << c.fault << ": " << run.err;
        EXPECT_EQ(page[0], "before the fault") << c.fault << ": " << run.err;
        EXPECT_EQ(run.out.find("no fault happened"), std::string::npos) << c.fault << ": " << run.err;
    }
}

// The single "n" on standard input answers the "Continue?" prompt; the later phase must then be
// missing from the report.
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
    // "Result: " is 8 characters long, so "Result: 12.5" leaves "12.5" to parse.
    EXPECT_GT(std::stod(page[3].substr(8)), 0.0) << run.err;
    // "a" answered the result; the prompt then waited for a fresh key and
    // found the end of input instead.
    EXPECT_EQ(page[24], "Press any key to continue") << run.err;
}

}  // namespace
