// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's operating-system services on Windows.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "screen_runtime/core/clock.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/core/state.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/platform/windows.hpp"
#include "screen_runtime/runtime.hpp"

namespace screen_runtime {
namespace {

bool valid_handle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A window program gets no standard output of its own when started from a
// console, so --help and --headless would write nowhere: borrow the parent's
// console for the streams that lead nowhere. Redirected streams stay as they
// are. Output goes out byte for byte from the start, "\n" as on other systems.
// The console is joined also when every stream is already set (the console
// launcher passes its own): only a process attached to a console can read its
// keys, set its code page and receive its Ctrl+C.
struct output_at_start {
    output_at_start() {
        const bool out = valid_handle(STD_OUTPUT_HANDLE), err = valid_handle(STD_ERROR_HANDLE);
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            if (!out && std::freopen("CONOUT$", "w", stdout))
                std::setvbuf(stdout, nullptr, _IONBF, 0);
            if (!err && std::freopen("CONOUT$", "w", stderr))
                std::setvbuf(stderr, nullptr, _IONBF, 0);
        }
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
    }
};
const output_at_start output_ready;

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        detail::request_close_from_signal();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Windows ends the process once this returns: give the program the
        // few seconds it is allowed to end by itself with status 0.
        detail::request_close_from_signal();
        for (int waited = 0; waited < 4500 && !the_host().program_has_ended(); waited += 10)
            Sleep(10);
        return TRUE;
    default:
        return FALSE;
    }
}

LONG CALLBACK on_processor_exception(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == EXCEPTION_INT_OVERFLOW)
        critical_exit(critical_error::division_by_zero);
    return EXCEPTION_CONTINUE_SEARCH;  // C++ exceptions and everything else pass on
}

// The runtime writes UTF-8; a console shows bytes in its output code page
// (437 or 850 as a rule), so character 255 would come out as two wrong glyphs.
// While one write goes to a console, that console takes UTF-8; the code page
// it had is put back after, as the console belongs to the shell too. One lock:
// writers on two threads must not put back each other's code page.
SRWLOCK console_lock = SRWLOCK_INIT;

class console_in_utf8 {
public:
    explicit console_in_utf8(int fd) noexcept {
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        DWORD mode = 0;
        if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
            return;  // a file or a pipe: bytes pass as they are
        AcquireSRWLockExclusive(&console_lock);
        locked_ = true;
        previous_ = GetConsoleOutputCP();
        if (previous_ == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8))
            previous_ = 0;
    }
    ~console_in_utf8() {
        if (previous_)
            SetConsoleOutputCP(previous_);
        if (locked_)
            ReleaseSRWLockExclusive(&console_lock);
    }
    console_in_utf8(const console_in_utf8&) = delete;
    console_in_utf8& operator=(const console_in_utf8&) = delete;

private:
    bool locked_ = false;
    UINT previous_ = 0;
};

// UTF-16 in a code page, as Windows converts it (with its best fits and '?').
std::string narrow_of(const wchar_t* text, UINT code_page) {
    const int size = WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(code_page, 0, text, -1, converted.data(), size, nullptr, nullptr);
    converted.pop_back();  // the terminating zero
    return converted;
}

}  // namespace

namespace detail {

void use_utf8_arguments(int argc, char**& argv) {
    // The whole command line, converted once; every entry that takes it (a
    // program's, the runtime's) gets the same strings, which live on.
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    if (argc <= 0 || !argv)
        return;
    if (!pointers.empty() && argv >= pointers.data() && argv < pointers.data() + pointers.size())
        return;  // already these
    int count = 0;
    wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return;
    // The C library's vector (a copy of it, or a tail, as a wrapper that
    // drops its first argument passes on) is the command line's last argc
    // arguments in the ANSI code page; a vector made up by the caller is not,
    // and stays as it is.
    const int first = count - argc;
    bool own = first >= 0;
    for (int i = 0; own && i < argc; ++i)
        own = argv[i] && narrow_of(wide[first + i], CP_ACP) == argv[i];
    if (own && pointers.empty()) {
        for (int i = 0; i < count; ++i)
            texts.push_back(narrow_of(wide[i], CP_UTF8));
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    if (own && static_cast<int>(pointers.size()) == count + 1)
        argv = pointers.data() + first;
    LocalFree(wide);
}

void yield_processor() { Sleep(0); }

std::int64_t wall_second_of_day() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// Nothing to do: the runtime opens windows and files by handle, not by the C
// library's lowest free number, so nothing it opens can take a missing
// stream's place; and a write to a closed pipe fails without a signal.
void prepare_process() {}

void install_close_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

// A console gives its keys a line at a time and echoes them; a key press is
// one byte to the program, so the keys go unechoed, each as it is typed, as a
// terminal's do on other systems. Ctrl+C stays a close. The console's mode
// is the shell's too: it is put back as the program ends.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD console_input_mode = 0;

void restore_console_input() { SetConsoleMode(console_input, console_input_mode); }

void set_binary_input() {
    _setmode(_fileno(stdin), _O_BINARY);
    const auto input = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin)));
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode) || console_input != INVALID_HANDLE_VALUE)
        return;
    if (SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT))) {
        console_input = input;
        console_input_mode = mode;
        std::atexit(restore_console_input);
    }
}

}  // namespace detail

namespace {

// A key from the console once one is there: WaitForSingleObject, then only
// what is already in the console's queue. A read left waiting inside the
// console when the program ends (the reader thread is always back in one)
// would take the shell's next line under wine, and the prompt would hang.
// Typed characters come as UTF-8, one byte at a time; key releases and keys
// that type nothing are no input, as in a terminal.
int read_console_byte() {
    static std::string typed;
    static std::size_t given = 0;
    static wchar_t high_surrogate = 0;
    while (given == typed.size()) {
        typed.clear();
        given = 0;
        if (WaitForSingleObject(detail::console_input, INFINITE) != WAIT_OBJECT_0)
            return -1;
        INPUT_RECORD records[64];
        DWORD count = 0;
        if (!ReadConsoleInputW(detail::console_input, records, 64, &count))
            return -1;
        for (DWORD i = 0; i < count; ++i) {
            if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown)
                continue;
            const wchar_t unit = records[i].Event.KeyEvent.uChar.UnicodeChar;
            if (!unit)
                continue;
            if (unit >= 0xD800 && unit < 0xDC00) {
                high_surrogate = unit;
                continue;
            }
            wchar_t character[3] = {unit, 0, 0};
            if (unit >= 0xDC00 && unit < 0xE000) {
                if (!high_surrogate)
                    continue;
                character[0] = high_surrogate;
                character[1] = unit;
            }
            high_surrogate = 0;
            const std::string bytes = narrow_of(character, CP_UTF8);
            for (WORD repeat = records[i].Event.KeyEvent.wRepeatCount; repeat > 0; --repeat)
                typed += bytes;
        }
    }
    return static_cast<unsigned char>(typed[given++]);
}

}  // namespace

int read_input_byte() {
    if (detail::console_input != INVALID_HANDLE_VALUE)
        return read_console_byte();
    unsigned char byte = 0;
    return _read(0, &byte, 1) == 1 ? byte : -1;
}

bool write_all(int fd, const char* data, std::size_t size) noexcept {
    const console_in_utf8 as_utf8(fd);
    while (size > 0) {
        const unsigned chunk = size > 0x10000 ? 0x10000u : static_cast<unsigned>(size);
        const int done = _write(fd, data, chunk);
        if (done < 0)
            return false;
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}


void install_arithmetic_fault_handler() {
    // First in line, so the fault is ours before any frame handler sees it.
    static const PVOID handler = AddVectoredExceptionHandler(1, on_processor_exception);
    (void)handler;
}

}  // namespace screen_runtime
