// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/repeated_runs.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "screen_runtime/core/host.hpp"

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace screen_runtime {
namespace {

// What one child run gave.
struct run_outcome {
    long number = 0;
    bool started = false;
    std::optional<json::value> report;  // the child's own report, when it wrote one
    std::optional<double> seconds;
    std::string failure;  // empty unless the run failed
    bool closed = false;  // ended by a close: the series stops after it
};

std::string format_seconds(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g s", value);
    return text;
}

// What follows the executable on a child's command line: its front end and
// window's options, and the file for its report.
std::vector<std::string> child_arguments(const repeat_request& request, const std::string& result_file) {
    std::vector<std::string> arguments{std::string("--") + (request.chosen ? request.chosen->name : "headless")};
    if (request.window.scale > 0)
        arguments.push_back("--scale=" + std::to_string(request.window.scale));
    if (request.window.fullscreen)
        arguments.emplace_back("--fullscreen");
    arguments.insert(arguments.end(), {"--result-file", result_file});
    return arguments;
}

bool headless_child(const repeat_request& request) {
    return !request.chosen || std::strcmp(request.chosen->name, "headless") == 0;
}

// A child that ended with status 0: its report, read back from `text`, tells
// how the run went.
void read_child_report(const std::string& text, run_outcome& outcome) {
    std::string error;
    outcome.report = json::parse(text, error);
    if (!outcome.report || outcome.report->type != json::value::kind::object) {
        outcome.report.reset();
        outcome.failure = text.empty() ? "it left no result (it ended at once, e.g. on a critical error)"
                                       : "its result could not be read: " + error;
        return;
    }
    if (const json::value* seconds = outcome.report->field("result_seconds");
        seconds && seconds->type == json::value::kind::number)
        outcome.seconds = seconds->numeric;
    const json::value* end = outcome.report->field("end");
    const std::string end_text = end && end->type == json::value::kind::string ? end->text : "";
    if (end_text == "closed") {
        outcome.closed = true;
    } else if (end_text == "failure declined") {
        outcome.failure = "it ended on a failure report answered No";
    } else if (end_text != "finished") {
        outcome.failure = "it ended as '" + end_text + "'";
    } else if (!outcome.seconds) {
        outcome.failure = "it finished without showing a result";
    }
}

#ifndef _WIN32

std::string own_executable() {
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0)
        return {};
    return std::string(path, static_cast<std::size_t>(size));
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the run, waits for it, passing a close request on; fills `outcome`.
void run_child(const std::string& executable, const repeat_request& request, run_outcome& outcome) {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory && *directory ? directory : "/tmp") + "/quarnelo-run-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int made = mkstemp(name.data());
    if (made < 0) {
        outcome.failure = std::string("no file for its result could be made in ") + (directory ? directory : "/tmp") +
                          ": " + std::strerror(errno);
        return;
    }
    close(made);
    const std::string result_file(name.data());

    const bool headless = headless_child(request);
    std::vector<std::string> arguments{executable};
    for (const std::string& a : child_arguments(request, result_file))
        arguments.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int keys[2] = {-1, -1};
    if (headless) {
        // The headless run reads its keys from standard input: one key for
        // the wait after the result, then the end of input, which ends the
        // closing prompt. Its page is not wanted: the result comes by file.
        if (pipe(keys) != 0) {
            outcome.failure = std::string("no pipe for its keys: ") + std::strerror(errno);
            std::remove(result_file.c_str());
            return;
        }
        posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
        posix_spawn_file_actions_addclose(&actions, keys[0]);
        posix_spawn_file_actions_addclose(&actions, keys[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    const int spawn_error = posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (headless) {
        close(keys[0]);
        if (spawn_error == 0) {
            const char enter = '\r';
            (void)!write(keys[1], &enter, 1);  // a child gone already is seen in its status
        }
        close(keys[1]);
    }
    if (spawn_error != 0) {
        outcome.failure = "it could not be started: " + std::string(std::strerror(spawn_error));
        std::remove(result_file.c_str());
        return;
    }
    outcome.started = true;

    int status = 0;
    bool close_passed_on = false;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR) {
            outcome.failure = std::string("its end could not be awaited: ") + std::strerror(errno);
            std::remove(result_file.c_str());
            return;
        }
        if (!close_passed_on && the_host().close_requested()) {
            kill(child, SIGINT);  // what Ctrl+C does to a run: a close
            close_passed_on = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string text = read_whole(result_file);
    std::remove(result_file.c_str());
    if (close_passed_on || the_host().close_requested())
        outcome.closed = true;
    if (WIFSIGNALED(status)) {
        if (!outcome.closed)
            outcome.failure = "it was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                              strsignal(WTERMSIG(status)) + ")";
        return;
    }
    if (WEXITSTATUS(status) != 0) {
        outcome.failure = "it ended with status " + std::to_string(WEXITSTATUS(status));
        return;
    }
    read_child_report(text, outcome);
}

#else

std::string utf8_of(const std::wstring& wide) {
    std::string text(wide.size() * 3, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                         static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return text;
}

std::wstring widened(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                         static_cast<int>(wide.size()));
    wide.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return wide;
}

// `wide` in the code page the child's C library reads its command line in,
// if every character has its exact counterpart there.
std::optional<std::string> in_ansi_code_page(const std::wstring& wide) {
    if (wide.empty())
        return std::string();
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), text.data(),
                        size, nullptr, &lossy);
    return text;
}

std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (size > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), message.data(), bytes, nullptr, nullptr);
        LocalFree(text);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                    message.back() == '.'))
            message.pop_back();
    }
    return "error " + std::to_string(error) + (message.empty() ? "" : " (" + message + ")");
}

std::wstring own_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0)
            return {};
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

// The temporary file for a child's report, made empty; its name both wide
// (for this process) and in the code page the child reads its arguments in.
struct report_file {
    std::wstring wide;
    std::string narrow;
};

std::optional<report_file> make_report_file(std::string& failure) {
    wchar_t directory[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH) {
        failure = "no folder for temporary files: " + system_message(GetLastError());
        return std::nullopt;
    }
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(directory, L"qrn", 0, name) == 0) {
        failure = "no file for its result could be made in the temporary folder: " + system_message(GetLastError());
        return std::nullopt;
    }
    report_file file{name, {}};
    // A name the child cannot read exactly would send its report elsewhere:
    // the short form of the name is plain letters where the long one is not.
    std::optional<std::string> narrow = in_ansi_code_page(file.wide);
    if (!narrow) {
        wchar_t short_name[MAX_PATH];
        const DWORD short_length = GetShortPathNameW(name, short_name, MAX_PATH);
        if (short_length > 0 && short_length < MAX_PATH)
            narrow = in_ansi_code_page(short_name);
    }
    if (!narrow) {
        DeleteFileW(name);
        failure = "the temporary folder's name cannot be passed to it in this system's code page";
        return std::nullopt;
    }
    file.narrow = *narrow;
    return file;
}

std::string read_whole(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

HANDLE inheritable_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Whether this executable, and so each child, is a window program (no
// console of its own) rather than a console one.
bool window_program() {
    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

// A close for a child in a window: the close button's message to each of its
// own top-level windows, message boxes aside (those look for the close
// request themselves, which the window's close makes).
BOOL CALLBACK close_window_of(HWND window, LPARAM process) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[16] = L"";
    if (owner == static_cast<DWORD>(process) && GetWindow(window, GW_OWNER) == nullptr &&
        !(GetClassNameW(window, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// Starts the run, waits for it, passing a close request on; fills `outcome`.
void run_child(const std::wstring& executable, const repeat_request& request, run_outcome& outcome) {
    const std::optional<report_file> result_file = make_report_file(outcome.failure);
    if (!result_file)
        return;
    // The name as the child will read it, in UTF-8 like the other arguments.
    std::wstring file_as_read(result_file->narrow.size(), L'\0');
    const int read_size = MultiByteToWideChar(CP_ACP, 0, result_file->narrow.data(),
                                              static_cast<int>(result_file->narrow.size()), file_as_read.data(),
                                              static_cast<int>(file_as_read.size()));
    file_as_read.resize(read_size > 0 ? static_cast<std::size_t>(read_size) : 0);
    std::wstring command = L"\"" + executable + L"\"";  // a path holds no quote; the first word takes none
    for (const std::string& a : child_arguments(request, utf8_of(file_as_read)))
        command += L" " + widened(quoted_command_line_argument(a));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const bool headless = headless_child(request);
    HANDLE keys_read = nullptr, keys_write = nullptr, page = nullptr;
    if (headless) {
        // As on other systems: one key for the wait after the result, then
        // the end of input for the closing prompt; the page goes nowhere.
        if (!CreatePipe(&keys_read, &keys_write, &inherit, 0)) {
            outcome.failure = "no pipe for its keys: " + system_message(GetLastError());
            DeleteFileW(result_file->wide.c_str());
            return;
        }
        SetHandleInformation(keys_write, HANDLE_FLAG_INHERIT, 0);
        page = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
        if (page == INVALID_HANDLE_VALUE)
            page = nullptr;
    } else {
        keys_read = inheritable_copy(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin))));
        page = inheritable_copy(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    }
    // Standard error is shared. A console program's child shares its console
    // as well, which Ctrl+Break is passed on through. A window program's
    // child joins a console only when it has a stream that leads nowhere: so
    // where this process writes its errors to a console, it gets none, and
    // then writes them to that console too.
    const HANDLE own_errors = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    HANDLE errors = window_program() && is_console(own_errors) ? nullptr : inheritable_copy(own_errors);

    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = keys_read;
    start.StartupInfo.hStdOutput = page;
    start.StartupInfo.hStdError = errors;
    // Only these three are inherited, nothing else this process holds.
    HANDLE handed[3];
    DWORD handed_count = 0;
    for (HANDLE handle : {keys_read, page, errors})
        if (handle)
            handed[handed_count++] = handle;
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_memory(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    DWORD flags = CREATE_NEW_PROCESS_GROUP;
    if (handed_count > 0 && InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed,
                                      handed_count * sizeof(HANDLE), nullptr, nullptr)) {
            start.lpAttributeList = list;
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
    }
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(executable.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        nullptr, &start.StartupInfo, &child);
    const DWORD start_error = GetLastError();
    if (start.lpAttributeList)
        DeleteProcThreadAttributeList(list);
    for (HANDLE handle : {keys_read, page, errors})
        if (handle)
            CloseHandle(handle);
    if (keys_write) {
        if (started) {
            const char enter = '\r';
            DWORD written = 0;
            WriteFile(keys_write, &enter, 1, &written, nullptr);  // a child gone already is seen in its status
        }
        CloseHandle(keys_write);
    }
    if (!started) {
        outcome.failure = "it could not be started: " + system_message(start_error);
        DeleteFileW(result_file->wide.c_str());
        return;
    }
    CloseHandle(child.hThread);
    outcome.started = true;

    bool close_passed_on = false;
    for (;;) {
        const DWORD waited = WaitForSingleObject(child.hProcess, 20);
        if (waited == WAIT_OBJECT_0)
            break;
        if (waited == WAIT_FAILED) {
            outcome.failure = "its end could not be awaited: " + system_message(GetLastError());
            TerminateProcess(child.hProcess, 1);
            WaitForSingleObject(child.hProcess, 5000);
            CloseHandle(child.hProcess);
            DeleteFileW(result_file->wide.c_str());
            return;
        }
        if (!close_passed_on && the_host().close_requested()) {
            // What Ctrl+Break and the close button do to a run: a close. A
            // child that can be reached by neither (a window program's child
            // with its errors in a file while Ctrl+C came from a console)
            // ends its run by itself, and the series stops after it.
            GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.dwProcessId);
            EnumWindows(close_window_of, static_cast<LPARAM>(child.dwProcessId));
            close_passed_on = true;
        }
    }
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    const std::string text = read_whole(result_file->wide);
    DeleteFileW(result_file->wide.c_str());
    if (close_passed_on || the_host().close_requested())
        outcome.closed = true;
    if (status != 0) {
        // Ended by the console's Ctrl+C or Ctrl+Break itself: a close too.
        if (!(outcome.closed && status == 0xC000013Au))
            outcome.failure = describe_windows_exit(status);
        return;
    }
    read_child_report(text, outcome);
}

#endif

std::string run_json(const run_outcome& run) {
    json::object_writer out(2);
    out.integer("run", run.number);
    const json::value* report = run.report ? &*run.report : nullptr;
    const auto copy = [&](const char* name) {
        const json::value* field = report ? report->field(name) : nullptr;
        out.raw(name, field ? json::write(*field, 3) : "null");
    };
    copy("date_time");
    copy("end");
    copy("exit_status");
    copy("result_seconds");
    copy("result_text");
    out.text_or_null("failure", run.failure.empty() ? std::nullopt : std::optional<std::string>(run.failure));
    return out.finish();
}

}  // namespace

std::string quoted_command_line_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    // Backslashes are plain except before a quote, where each pair is one
    // backslash: so those before a quote, and before the closing one, double.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string describe_windows_exit(std::uint32_t code) {
    static constexpr struct {
        std::uint32_t code;
        const char* words;
    } known[] = {
        {0x80000003u, "a breakpoint"},
        {0xC0000005u, "access violation"},
        {0xC000001Du, "illegal instruction"},
        {0xC0000017u, "out of memory"},
        {0xC000008Cu, "array bounds exceeded"},
        {0xC000008Eu, "floating-point division by zero"},
        {0xC0000094u, "integer division by zero"},
        {0xC0000095u, "integer overflow"},
        {0xC0000096u, "privileged instruction"},
        {0xC00000FDu, "stack overflow"},
        {0xC000013Au, "ended by Ctrl+C"},
        {0xC0000135u, "a DLL it needs was not found"},
        {0xC0000139u, "a function it needs is missing from a DLL"},
        {0xC0000142u, "a DLL failed to start"},
        {0xC0000374u, "heap corruption"},
        {0xC0000409u, "ended at once by a security check or a fatal error (fail fast)"},
    };
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    for (const auto& k : known)
        if (k.code == code)
            return std::string("it crashed: ") + k.words + " (" + hex + ")";
    if (code >= 0xC0000000u)
        return std::string("it crashed with status ") + hex;
    if (code == 3)
        return "it ended with status 3 (an abort)";
    return "it ended with status " + std::to_string(code);
}

std::optional<spread> spread_of(std::vector<double> values) {
    if (values.empty())
        return std::nullopt;
    spread s;
    s.count = values.size();
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const std::size_t middle = values.size() / 2;
    s.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    double sum = 0;
    for (const double v : values)
        sum += v;
    s.mean = sum / static_cast<double>(values.size());
    if (values.size() >= 2) {
        double squares = 0;
        for (const double v : values)
            squares += (v - s.mean) * (v - s.mean);
        s.standard_deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    }
    return s;
}

int run_repeatedly(const repeat_request& request, const program_identity& identity) {
    if (request.to.result_file && !report::result_file_usable(*request.to.result_file, identity.name))
        return 1;
    const auto executable = own_executable();
    if (executable.empty()) {
        std::fprintf(stderr, "%s: --runs: this program's own file cannot be found to run it again\n",
                     identity.name);
        return 1;
    }
    const auto started = std::chrono::system_clock::now();
    // Without --json the lines are the output; with it, standard output holds
    // the object alone and the lines go to standard error as they come.
    std::FILE* lines = request.to.json ? stderr : stdout;
    std::vector<run_outcome> outcomes;
    std::vector<double> results;
    const run_outcome* failed = nullptr;
    bool stopped = false;
    for (long number = 1; number <= request.runs; ++number) {
        if (the_host().close_requested()) {
            stopped = true;
            break;
        }
        run_outcome& run = outcomes.emplace_back();
        run.number = number;
        run_child(executable, request, run);
        if (run.seconds && run.failure.empty()) {
            results.push_back(*run.seconds);
            std::fprintf(lines, "run %ld of %ld: %s\n", number, request.runs, format_seconds(*run.seconds).c_str());
            std::fflush(lines);
        }
        if (!run.failure.empty()) {
            failed = &run;
            std::fprintf(stderr, "%s: run %ld of %ld failed: %s\n", identity.name, number, request.runs,
                         run.failure.c_str());
            break;
        }
        if (run.closed) {
            stopped = true;
            if (!run.seconds)
                std::fprintf(lines, "run %ld of %ld: closed before its result\n", number, request.runs);
            break;
        }
    }
    if (stopped)
        std::fprintf(stderr, "%s: stopped after %zu of %ld runs\n", identity.name, results.size(), request.runs);

    const std::optional<spread> s = spread_of(results);
    if (s) {
        std::fprintf(lines, "%zu %s: mean %s", s->count, s->count == 1 ? "run" : "runs", format_seconds(s->mean).c_str());
        if (s->standard_deviation)
            std::fprintf(lines, " ± %s (standard deviation)", format_seconds(*s->standard_deviation).c_str());
        std::fprintf(lines, ", median %s, min %s, max %s\n", format_seconds(s->median).c_str(),
                     format_seconds(s->min).c_str(), format_seconds(s->max).c_str());
    } else {
        std::fprintf(lines, "no run was measured\n");
    }
    bool delivered = true;
    if (lines == stdout && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::fprintf(stderr, "%s: write error: %s\n", identity.name, std::strerror(errno));
        delivered = false;
    }

    if (request.to.wanted()) {
        json::object_writer out;
        report::add_context(out, identity, request.chosen ? request.chosen->name : "headless", started);
        out.integer("runs_requested", request.runs);
        out.integer("runs_measured", static_cast<long long>(results.size()));
        out.raw("stopped", failed ? "\"failed\"" : stopped ? "\"closed\"" : "null");
        std::string runs = "[";
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            runs += (i ? ", " : "") + run_json(outcomes[i]);
        out.raw("runs", runs + "]");
        out.number_or_null("mean", s ? std::optional<double>(s->mean) : std::nullopt);
        out.number_or_null("standard_deviation", s ? s->standard_deviation : std::nullopt);
        out.number_or_null("median", s ? std::optional<double>(s->median) : std::nullopt);
        out.number_or_null("min", s ? std::optional<double>(s->min) : std::nullopt);
        out.number_or_null("max", s ? std::optional<double>(s->max) : std::nullopt);
        delivered = report::deliver(request.to, out.finish(), identity.name) && delivered;
    }
    return failed || !delivered ? 1 : 0;
}

}  // namespace screen_runtime
