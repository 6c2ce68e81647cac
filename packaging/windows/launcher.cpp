// SPDX-License-Identifier: GPL-2.0-or-later
// quarnelo.com, the console companion of quarnelo.exe. cmd (and a batch file)
// waits only for a console program, and a program's subsystem is fixed when
// it is linked: the window program, which must open with no console of its
// own from Explorer or the Start menu, would give the prompt back at once.
// Typing "quarnelo" at a prompt finds this one first (.COM comes before .EXE
// in PATHEXT); it starts the .exe beside it on this console's streams, waits
// for it and ends with its status.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring own_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0)
            return {};
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(path.size() * 2);  // a long path: try again with room for it
    }
}

// The command line after the program's own name, which Windows splits by
// the C library's rule for it: quoted up to the next quote, or up to a blank.
const wchar_t* arguments_after_name(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    return line;  // with the blank before the first argument, if any
}

// The child reads and writes this console through the handles it inherits.
HANDLE inherited(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle && handle != INVALID_HANDLE_VALUE)
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

void fail(const char* what, const std::wstring& path) {
    const DWORD code = GetLastError();
    std::fprintf(stderr, "quarnelo: %s '%ls' (Windows error %lu)\n", what, path.c_str(),
                 static_cast<unsigned long>(code));
}

// Ctrl+C and Ctrl+Break reach the program too (it joins this console and
// this process group) and are its to answer; a closing console gives it the
// seconds Windows allows to end by itself.
HANDLE child_process = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        if (child_process)
            WaitForSingleObject(child_process, 4500);
    }
    return TRUE;
}

}  // namespace

int main() {
    std::wstring program = own_path();
    const std::size_t dot = program.find_last_of(L".\\/");
    if (program.empty() || dot == std::wstring::npos || program[dot] != L'.') {
        fail("cannot find its own file", program);
        return 1;
    }
    program.replace(dot, std::wstring::npos, L".exe");

    std::wstring command = L"\"" + program + L"\"" + arguments_after_name(GetCommandLineW());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inherited(STD_INPUT_HANDLE);
    startup.hStdOutput = inherited(STD_OUTPUT_HANDLE);
    startup.hStdError = inherited(STD_ERROR_HANDLE);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        fail("cannot start", program);
        return 1;
    }
    CloseHandle(started.hThread);
    child_process = started.hProcess;
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    if (!GetExitCodeProcess(started.hProcess, &status))
        status = 1;
    return static_cast<int>(status);
}
