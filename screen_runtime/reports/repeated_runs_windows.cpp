// SPDX-License-Identifier: GPL-2.0-or-later
// A run of the series on Windows: CreateProcessW of this program's module,
// in a process group of its own so that a close can be passed on.
#include "screen_runtime/reports/repeated_runs_child.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "screen_runtime/core/host.hpp"

#include <windows.h>

#include <io.h>

namespace screen_runtime::child_runs {
namespace {

std::wstring widened(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                         static_cast<int>(wide.size()));
    wide.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return wide;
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

}  // namespace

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

namespace {

// The pipe a child's report comes back on: nothing of it is on disk, so a
// series ended any way leaves nothing behind. The child opens it by the name
// given as its --result-file; one instance only, for this machine, and the
// report is taken only from the child's own connection.
struct report_pipe {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string name;  // ASCII: the child reads it exactly in any code page
};

std::optional<report_pipe> make_report_pipe(std::string& failure) {
    static unsigned serial = 0;
    report_pipe made;
    made.name = "\\\\.\\pipe\\quarnelo-run-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++serial) + "-" + std::to_string(GetTickCount64());
    made.handle = CreateNamedPipeW(widened(made.name).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                   64 * 1024, 0, nullptr);
    if (made.handle == INVALID_HANDLE_VALUE) {
        failure = "no pipe for its result: " + system_message(GetLastError());
        return std::nullopt;
    }
    return made;
}

// What the child has written so far, without waiting for more; a pipe no
// one has opened yet, or that its writer has left, gives nothing.
void drain(HANDLE pipe, DWORD child, std::string& text) {
    for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0)
            return;
        ULONG writer = 0;
        if (GetNamedPipeClientProcessId(pipe, &writer) && writer != child)
            return;  // not the child's: ignored
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) || got == 0)
            return;
        text.append(buffer, got);
    }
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

// The standard streams a run is started with, and the writing end of a
// headless run's keys.
struct run_streams {
    HANDLE keys = nullptr;
    HANDLE page = nullptr;
    HANDLE errors = nullptr;
    HANDLE keys_writer = nullptr;
};

// false with `failure` set when a headless run's keys have no pipe.
bool make_streams(const repeat_request& request, run_streams& streams, std::string& failure) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (headless_child(request)) {
        // As on other systems: one key for the wait after the result, then
        // the end of input for the closing prompt; the page goes nowhere.
        if (!CreatePipe(&streams.keys, &streams.keys_writer, &inherit, 0)) {
            failure = "no pipe for its keys: " + system_message(GetLastError());
            return false;
        }
        SetHandleInformation(streams.keys_writer, HANDLE_FLAG_INHERIT, 0);
        streams.page = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr);
        if (streams.page == INVALID_HANDLE_VALUE)
            streams.page = nullptr;
    } else {
        streams.keys = inheritable_copy(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin))));
        streams.page = inheritable_copy(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    }
    // Standard error is shared. A console program's child shares its console
    // as well, which Ctrl+Break is passed on through. A window program's
    // child joins a console only when it has a stream that leads nowhere: so
    // where this process writes its errors to a console, it gets none, and
    // then writes them to that console too.
    const HANDLE own_errors = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    streams.errors = window_program() && is_console(own_errors) ? nullptr : inheritable_copy(own_errors);
    return true;
}

// Lets the child inherit the `count` handles of `handed` and nothing else
// this process holds; false, and every inheritable handle goes, when the list
// cannot be made. `handed` and `memory` must outlive the process's creation.
bool inherit_only(const HANDLE* handed, DWORD count, std::vector<char>& memory, STARTUPINFOEXW& start) {
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    memory.resize(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory.data());
    if (count == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &list_size) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, const_cast<HANDLE*>(handed),
                                   count * sizeof(HANDLE), nullptr, nullptr))
        return false;
    start.lpAttributeList = list;
    return true;
}

// The run's process on `streams`, in a process group of its own; false with
// the system's error in `error`.
bool create_process(const std::wstring& executable, std::wstring command, const run_streams& streams,
                    PROCESS_INFORMATION& child, DWORD& error) {
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = streams.keys;
    start.StartupInfo.hStdOutput = streams.page;
    start.StartupInfo.hStdError = streams.errors;
    HANDLE handed[3];
    DWORD handed_count = 0;
    for (HANDLE handle : {streams.keys, streams.page, streams.errors})
        if (handle)
            handed[handed_count++] = handle;
    std::vector<char> list_memory;
    DWORD flags = CREATE_NEW_PROCESS_GROUP;
    if (inherit_only(handed, handed_count, list_memory, start))
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    const BOOL started = CreateProcessW(executable.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        nullptr, &start.StartupInfo, &child);
    error = GetLastError();
    if (start.lpAttributeList)
        DeleteProcThreadAttributeList(start.lpAttributeList);
    return started;
}

// Starts the run, then closes this process's copies of its streams and
// gives a headless run its key; false with `failure` set when it cannot be
// started.
bool start_run(const std::wstring& executable, const repeat_request& request, const std::string& report_name,
               run_streams& streams, PROCESS_INFORMATION& child, std::string& failure) {
    std::wstring command = L"\"" + executable + L"\"";  // a path holds no quote; the first word takes none
    for (const std::string& a : child_arguments(request, report_name))
        command += L" " + widened(quoted_command_line_argument(a));
    DWORD error = 0;
    const bool started = create_process(executable, command, streams, child, error);
    for (HANDLE handle : {streams.keys, streams.page, streams.errors})
        if (handle)
            CloseHandle(handle);
    if (streams.keys_writer) {
        if (started) {
            const char enter = '\r';
            DWORD written = 0;
            WriteFile(streams.keys_writer, &enter, 1, &written, nullptr);  // a child gone already is seen in its status
        }
        CloseHandle(streams.keys_writer);
    }
    if (!started) {
        failure = "it could not be started: " + system_message(error);
        return false;
    }
    CloseHandle(child.hThread);
    return true;
}

// What Ctrl+Break and the close button do to a run: a close. A child that
// can be reached by neither (a window program's child with its errors in a
// file while Ctrl+C came from a console) ends its run by itself, and the
// series stops after it.
void pass_close_on(DWORD child) {
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child);
    EnumWindows(close_window_of, static_cast<LPARAM>(child));
}

// Waits for the run's end, reading its report as it comes (so a long one
// never fills the pipe) and passing a close request on once; false with
// `failure` set, the run ended, when its end cannot be awaited.
bool await_run(const PROCESS_INFORMATION& child, HANDLE report, std::string& text, bool& close_passed_on,
               std::string& failure) {
    for (;;) {
        drain(report, child.dwProcessId, text);
        const DWORD waited = WaitForSingleObject(child.hProcess, 20);
        if (waited == WAIT_OBJECT_0)
            break;
        if (waited == WAIT_FAILED) {
            failure = "its end could not be awaited: " + system_message(GetLastError());
            TerminateProcess(child.hProcess, 1);
            WaitForSingleObject(child.hProcess, 5000);
            return false;
        }
        if (!close_passed_on && the_host().close_requested()) {
            pass_close_on(child.dwProcessId);
            close_passed_on = true;
        }
    }
    drain(report, child.dwProcessId, text);
    return true;
}

}  // namespace

void run_child(const std::wstring& executable, const repeat_request& request, run_outcome& outcome) {
    const std::optional<report_pipe> report = make_report_pipe(outcome.failure);
    if (!report)
        return;
    run_streams streams;
    PROCESS_INFORMATION child{};
    outcome.started = make_streams(request, streams, outcome.failure) &&
                      start_run(executable, request, report->name, streams, child, outcome.failure);
    std::string text;
    bool close_passed_on = false;
    const bool awaited =
        outcome.started && await_run(child, report->handle, text, close_passed_on, outcome.failure);
    DWORD status = 0;
    if (awaited)
        GetExitCodeProcess(child.hProcess, &status);
    if (outcome.started)
        CloseHandle(child.hProcess);
    CloseHandle(report->handle);
    if (!awaited)
        return;
    if (close_passed_on || the_host().close_requested())
        outcome.closed = true;
    if (status != 0) {
        // Ended by the console's Ctrl+C or Ctrl+Break itself: a close too.
        if (!(outcome.closed && status == 0xC000013Au))
            outcome.failure = describe_windows_exit(status);
        return;
    }
    read_child_report(text, request.shows_result, outcome);
}

}  // namespace screen_runtime::child_runs
