// SPDX-License-Identifier: GPL-2.0-or-later
// A run of the series on Windows: CreateProcessW of this program's module,
// in a process group of its own so that a close can be passed on.
#include "screen_runtime/repeated_runs_child.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen_runtime/core/host.hpp"

#include <windows.h>

#include <io.h>

namespace screen_runtime::child_runs {
namespace {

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

}  // namespace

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

}  // namespace screen_runtime::child_runs
