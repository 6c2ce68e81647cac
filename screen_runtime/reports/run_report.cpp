// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/reports/run_report.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "screen_runtime/core/cp437.hpp"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace screen_runtime::reports {
namespace {

// Builds the JSON report of a run and carries it to a file, a device or standard output.
// single_run() fills an object, starting with add_context(), and returns its text; deliver() sends
// such a text on. Both result_file_usable(), called before a run, and deliver() pass the path
// through resolve(), whose result_target chooses between replacing a file, writing into a device
// and refusing. The helpers that touch files exist once for Windows and once for POSIX under the
// same names, so the code after them is shared. They return false with the reason in `why`, and
// their callers print it through say().
std::string compiler_text() {
#if defined(__clang__)
    return std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("GCC ") + __VERSION__;
#else
    return "unknown";
#endif
}

// This is the target the program was built for, not the machine it runs on: a 32-bit x86 build
// says "i686" on a 64-bit processor too. Outside Windows and Linux the processor stands alone.
std::string system_text() {
#if defined(__x86_64__)
    const char* processor = "x86-64";
#elif defined(__i386__)
    const char* processor = "i686";
#elif defined(__aarch64__)
    const char* processor = "aarch64";
#else
    const char* processor = "unknown";
#endif
#ifdef _WIN32
    return std::string(processor) + " Windows";
#elif defined(__linux__)
    return std::string(processor) + " Linux";
#else
    return processor;
#endif
}

// Line ends are cut only at the back. For "\tabc \n" first is 1 and last is 3, so 3 characters are
// kept: "abc".
std::string trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The processor's own name: its brand string on x86, else what Linux lists.
std::optional<std::string> processor_model() {
#if defined(__i386__) || defined(__x86_64__)
    // Three CPUID leaves give four registers of 4 bytes each, 48 bytes of text in all. The last
    // leaf fills words[8] to words[11].
    unsigned words[12] = {};
    unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
    // The highest extended leaf is asked first, since the brand string needs all of 0x80000002 to
    // 0x80000004; it is 0 where there are no extended leaves.
    if (highest >= 0x80000004u) {
        for (unsigned leaf = 0; leaf < 3; ++leaf)
            __get_cpuid(0x80000002u + leaf, &words[leaf * 4], &words[leaf * 4 + 1], &words[leaf * 4 + 2],
                        &words[leaf * 4 + 3]);
        std::string brand(reinterpret_cast<const char*>(words), sizeof words);
        // Cuts the zero padding after the name. A name that fills all 48 bytes still ends
        // properly, as the string keeps a terminator of its own.
        brand.resize(std::strlen(brand.c_str()));
        if (!trimmed(brand).empty())
            return trimmed(brand);
    }
#endif
#ifdef __linux__
    std::ifstream info("/proc/cpuinfo");
    // The first matching line with something after its colon wins, so a machine that lists each
    // processor gives one name. Matching lines with an empty value are passed over.
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("model name") || line.starts_with("Hardware") || line.starts_with("Processor")) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && !trimmed(line.substr(colon + 1)).empty())
                return trimmed(line.substr(colon + 1));
        }
#endif
    return std::nullopt;
}

// Zero means that no call left a reason; strerror would describe it as a success.
std::string describe_errno(int error) { return error ? std::strerror(error) : "unknown error"; }

// Callers pass the path as the user gave it, not the link target that resolve() found, so the
// message names what was typed.
void say(const char* program_name, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "%s: cannot write the result to '%s': %s\n", program_name, path.c_str(), why.c_str());
}

// What a --result-file path leads to, and so how the report reaches it.
struct result_target {
    enum class kind {
        standard_output,  // "-" and "/dev/stdout"
        replaced,         // a regular file or none: written beside it, then renamed onto it
        written_into,     // a device, a FIFO, a pipe: written as it is, never renamed over
        refused,          // a directory, or a path that cannot be looked at
    };
    // Starts as refused, so a target that nobody filled in is not written to.
    kind how = kind::refused;
    std::string path;  // where the text goes: the last link's target for `replaced`
    std::string why;   // for `refused`
};

#ifdef _WIN32

// Converts in two calls, the first for the size and the second for the text. The length is given
// explicitly, so no terminator is counted; an empty text returns early because the call fails on a
// length of 0.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// The way back from wide(), with the same two calls; resolve() needs it for the final name Windows
// reports.
std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Common errors get the wording POSIX systems use, so the messages read alike on both sides;
// others keep their number.
std::string describe_windows_error(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    default: return "Windows error " + std::to_string(error);
    }
}

// The names Windows keeps for its devices in every folder (NUL, CON, ...):
// written into, as every program there does.
bool device_name(const std::string& path) {
    // Only the last part of the path counts, without extension or stream and in capitals:
    // "C:\out\nul.txt" becomes "nul", then "NUL", and is a device.
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = name.find_first_of(".:"); dot != std::string::npos)
        name.resize(dot);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "NUL" || name == "CON" || name == "PRN" || name == "AUX")
        return true;
    // COM1 to COM9 and LPT1 to LPT9 pass; "COM0" fails on its digit and "COM10" on its length.
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' &&
           name[3] <= '9';
}

result_target resolve(const std::string& given) {
    if (given == "-" || given == "/dev/stdout")
        return {result_target::kind::standard_output, given, {}};
    if (given.empty())
        return {result_target::kind::refused, given, "No such file or directory"};
    if (device_name(given) || given.starts_with("\\\\.\\"))
        return {result_target::kind::written_into, given, {}};
    // Opened without access, following links, to see what it is and its own name.
    const HANDLE file = CreateFileW(wide(given).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A missing file is fine, since it will be made. A missing folder gives ERROR_PATH_NOT_FOUND
    // instead and is refused, as the temporary file could not be made there either.
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return {result_target::kind::replaced, given, {}};
        return {result_target::kind::refused, given, describe_windows_error(error)};
    }
    // Starts with the given path, which stays in use if the final name cannot be found below.
    result_target target{result_target::kind::replaced, given, {}};
    BY_HANDLE_FILE_INFORMATION information{};
    // Whatever is not on a disk, such as a console, cannot be renamed over.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        target.how = result_target::kind::written_into;
    } else if (GetFileInformationByHandle(file, &information) &&
               (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        target = {result_target::kind::refused, given, "Is a directory"};
    } else {
        wchar_t final_name[32768];
        const DWORD size = GetFinalPathNameByHandleW(file, final_name, 32768, FILE_NAME_NORMALIZED);
        // On success the size leaves out the terminator; when the buffer is too small it is the
        // size needed. A value below 32768 therefore means that the whole name is there.
        if (size > 0 && size < 32768)
            target.path = utf8(std::wstring(final_name, size));
    }
    CloseHandle(file);
    return target;
}

bool usable_as_it_is(const std::string& path, std::string& why) {
    // A pipe's instance is not opened to look: that would take the
    // connection its reader waits for.
    if (path.starts_with("\\\\.\\pipe\\")) {
        // A timeout means that the pipe exists but its instances are all busy for now, which still
        // counts as usable.
        if (WaitNamedPipeW(wide(path).c_str(), 1) || GetLastError() == ERROR_SEM_TIMEOUT)
            return true;
        why = describe_windows_error(GetLastError());
        return false;
    }
    // OPEN_EXISTING neither creates nor empties the file, so the check leaves the device as it
    // was.
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = describe_windows_error(GetLastError());
        return false;
    }
    CloseHandle(file);
    return true;
}

// The whole text into `file`; false with `why` set when a write fails.
bool write_all(HANDLE file, const std::string& text, std::string& why) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD done = 0;
        // WriteFile takes a 32-bit length, so a long text goes in pieces of at most 1 MiB: 2.5 MiB
        // takes three calls if each writes its piece whole. A short write just moves `data` on by
        // what was done.
        if (!WriteFile(file, data, static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20)), &done, nullptr) ||
            done == 0) {
            why = describe_windows_error(GetLastError());
            return false;
        }
        data += done;
        left -= done;
    }
    return true;
}

bool write_into(const std::string& path, const std::string& text, std::string& why) {
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = describe_windows_error(GetLastError());
        return false;
    }
    const bool written = write_all(file, text, why);
    CloseHandle(file);
    return written;
}

// The process number keeps running processes apart and the serial keeps calls within one process
// apart: "out.json" may give "out.json.tmp1234.1", then "out.json.tmp1234.2". Staying in the same
// folder keeps the later rename on one volume.
std::wstring temporary_name(const std::string& path) {
    static unsigned serial = 0;
    return wide(path + ".tmp" + std::to_string(_getpid()) + "." + std::to_string(++serial));
}

// The text under a name of its own beside `path`, then in its place:
// ReplaceFileW keeps the replaced file's attributes and security, as a
// rename onto it would not.
bool replace_whole(const std::string& path, const std::string& text, std::string& why) {
    const std::wstring temporary = temporary_name(path);
    // CREATE_NEW fails if the name is taken, so a file that belongs to something else is not
    // overwritten.
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = describe_windows_error(GetLastError());
        return false;
    }
    bool written = write_all(file, text, why);
    // Flushed before the swap, so that the new text has been sent to the disk before it takes over
    // the name.
    if (written && !FlushFileBuffers(file)) {
        why = describe_windows_error(GetLastError());
        written = false;
    }
    // Must be closed before the swap: the handle was opened without sharing, and ReplaceFileW
    // could not open the file while it is held.
    CloseHandle(file);
    const std::wstring target = wide(path);
    if (written && !ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                 nullptr, nullptr)) {
        const DWORD error = GetLastError();
        // No file there yet: the temporary one takes the name.
        if (error != ERROR_FILE_NOT_FOUND ||
            !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // When the move was tried, its own error is the one to tell; otherwise ReplaceFileW's
            // error, saved above, is.
            why = describe_windows_error(error == ERROR_FILE_NOT_FOUND ? GetLastError() : error);
            written = false;
        }
    }
    // After a successful swap the temporary name is gone, so only a failed attempt has something
    // to remove.
    if (!written)
        DeleteFileW(temporary.c_str());
    return written;
}

// Tries the first step of replace_whole(): making a file beside `path`. Windows deletes it as the
// handle closes, and the file at `path` is not touched.
bool can_replace(const std::string& path, std::string& why) {
    const std::wstring temporary = temporary_name(path);
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = describe_windows_error(GetLastError());
        return false;
    }
    CloseHandle(file);
    return true;
}

#else

// Follows `path` through its links to the name the text finally goes to.
result_target resolve(const std::string& given) {
    if (given == "-" || given == "/dev/stdout")
        return {result_target::kind::standard_output, given, {}};
    if (given.empty())
        return {result_target::kind::refused, given, "No such file or directory"};
    std::string path = given;
    // Each pass looks at one name with lstat, which does not follow a link, and either returns or
    // moves on to the link's target.
    for (int links = 0;; ++links) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) {
            // Nothing there (or a dangling link's target): made new.
            if (errno == ENOENT)
                return {result_target::kind::replaced, path, {}};
            return {result_target::kind::refused, given, describe_errno(errno)};
        }
        if (S_ISREG(status.st_mode))
            return {result_target::kind::replaced, path, {}};
        if (S_ISDIR(status.st_mode))
            return {result_target::kind::refused, given, "Is a directory"};
        if (!S_ISLNK(status.st_mode))
            return {result_target::kind::written_into, path, {}};
        // A link to a pipe (/dev/fd/N) names no file: it is written into as it is.
        struct stat followed {};
        // Asked before the link is read, because the text of such a link, like "pipe:[123]", is
        // not a path that could be followed.
        if (stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode))
            return {result_target::kind::written_into, path, {}};
        // Forty links may be followed; if the name reached then is yet another link, the path is
        // refused. This also ends a circle of links.
        if (links == 40)
            return {result_target::kind::refused, given, describe_errno(ELOOP)};
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            return {result_target::kind::refused, given, error.message()};
        // A relative target counts from the link's own folder, not from the current one: a link
        // "/var/run/out" to "../log/a.json" leads to "/var/run/../log/a.json".
        path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
    }
}

bool usable_as_it_is(const std::string& path, std::string& why) {
    // Asks about permission without opening, since opening a FIFO for writing would wait here for
    // its reader.
    if (access(path.c_str(), W_OK) == 0)
        return true;
    why = describe_errno(errno);
    return false;
}

bool write_all(int fd, const std::string& text, std::string& why) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // A write may take only part of the text, so the loop goes on from where it stopped. An
        // interrupted call has written nothing and is made again.
        const ssize_t done = write(fd, data, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A write of 0 bytes sets no errno, so it is told as a full device instead of being
            // tried forever.
            why = describe_errno(done < 0 ? errno : ENOSPC);
            return false;
        }
        data += done;
        left -= static_cast<std::size_t>(done);
    }
    return true;
}

// A device or a FIFO takes the text as it is; a FIFO's open waits for its reader.
bool write_into(const std::string& path, const std::string& text, std::string& why) {
    int fd;
    // Without O_CREAT, a device that has gone since resolve() gives an error, not a new regular
    // file. O_NOCTTY keeps a terminal opened here from becoming the process's controlling one.
    do
        fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        why = describe_errno(errno);
        return false;
    }
    bool written = write_all(fd, text, why);
    // A failed close is told only if the writing went well, so the first reason is kept. An
    // interrupted close does not count as a failure.
    if (close(fd) != 0 && written && errno != EINTR) {
        why = describe_errno(errno);
        written = false;
    }
    return written;
}

// The process number and the serial make a name for each call, in the folder of `path`, because
// rename cannot cross file systems.
std::string temporary_name(const std::string& path) {
    static unsigned serial = 0;
    return path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(++serial);
}

// The text under a name of its own beside `path`, then renamed onto it, so
// the file never holds half a report; a file that was there keeps its mode,
// and its owner where this process may give it.
bool replace_whole(const std::string& path, const std::string& text, std::string& why) {
    const std::string temporary = temporary_name(path);
    struct stat before {};
    // Decides the mode of the new file: one that replaces a file starts at 0600 and then takes the
    // old mode, while a first one gets 0666 less the umask.
    const bool existed = stat(path.c_str(), &before) == 0 && S_ISREG(before.st_mode);
    // Private until its mode is set, so that a private report is never readable by others.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
    if (fd < 0) {
        why = describe_errno(errno);
        return false;
    }
    if (existed) {
        // The owner first: a change of owner clears the set-id bits the mode then restores.
        if (before.st_uid != geteuid() || before.st_gid != getegid())
            (void)!fchown(fd, before.st_uid, before.st_gid);
        (void)!fchmod(fd, before.st_mode & 07777);
    }
    bool written = write_all(fd, text, why);
    // EINVAL and EROFS mean that this kind of file cannot be synced, which is no reason to give up
    // a text already written. Other errors stop the rename, so the old report stays.
    if (written && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        why = describe_errno(errno);
        written = false;
    }
    if (close(fd) != 0 && written) {
        why = describe_errno(errno);
        written = false;
    }
    // The rename swaps the name in one step: a reader opens either the old file or the complete
    // new one. `path` has its links resolved already, so a link the user gave stays a link.
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        why = describe_errno(errno);
        written = false;
    }
    // A failure at whichever step leaves no temporary file behind; after a successful rename the
    // name no longer exists.
    if (!written)
        std::remove(temporary.c_str());
    return written;
}

// Makes and removes a file under a temporary name, which shows that the folder takes new files,
// and leaves the file at `path` alone.
bool can_replace(const std::string& path, std::string& why) {
    const std::string temporary = temporary_name(path);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = describe_errno(errno);
        return false;
    }
    close(fd);
    std::remove(temporary.c_str());
    return true;
}

#endif

// Resolves the path anew, as the file or link may have changed during the run. `why` starts with
// the target's reason, which is what a refused path reports.
bool write_file(const std::string& given, const std::string& text, const char* program_name) {
    const result_target target = resolve(given);
    std::string why = target.why;
    bool written = false;
    switch (target.how) {
    case result_target::kind::standard_output: written = true; break;  // written by deliver()
    case result_target::kind::replaced: written = replace_whole(target.path, text, why); break;
    case result_target::kind::written_into: written = write_into(target.path, text, why); break;
    case result_target::kind::refused: break;
    }
    if (!written)
        say(program_name, given, why);
    return written;
}

bool to_standard_output(const std::string& text, const char* program_name) {
    // Cleared first, so that an old error from elsewhere is not given as the reason; if it is
    // still 0 after a failure, the text is "unknown error".
    errno = 0;
    std::fputs(text.c_str(), stdout);
    // The text may sit in the buffer until the flush, so a full disk or closed pipe can show only
    // here. ferror also catches a failure that fputs met earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: the result could not be written to standard output: %s\n", program_name,
                     describe_errno(errno).c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string utc_text(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    // A four-digit year gives 20 characters and a terminator, well within 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

namespace {

// A value or null: the reports' fields are null where a run has none.
template <class T>
json::object or_null(const std::optional<T>& value) {
    return value ? json::object(*value) : json::object(nullptr);
}

}  // namespace

void add_context(json::object& out, const program_identity& identity, const char* front_end,
                 std::chrono::system_clock::time_point when) {
    out["program"] = identity.name;
    // The pointer is read without a check, so it must not be null; an empty version is reported as
    // null.
    out["version"] = *identity.version ? json::object(identity.version) : json::object(nullptr);
    out["front_end"] = front_end;
    out["compiler"] = compiler_text();
    out["system"] = system_text();
    out["cpu_model"] = or_null(processor_model());
    // hardware_concurrency() gives 0 when the count is unknown, which is reported as null, not as
    // no processors.
    const unsigned processors = std::thread::hardware_concurrency();
    out["cpu_cores"] = processors ? json::object(processors) : json::object(nullptr);
    out["date_time"] = utc_text(when);
}

std::string single_run(const program_identity& identity, const run_record& record,
                       const std::optional<program_result>& result, const page_characters& page) {
    json::object out = json::object::object();
    add_context(out, identity, record.front_end, record.started);
    out["end"] = run_end_name(record.end);
    out["exit_status"] = record.status;
    out["result_seconds"] = result ? json::object(result->seconds) : json::object(nullptr);
    // The screen's text is in code page 437 while JSON is UTF-8, so it is converted here, as the
    // page's rows are below.
    out["result_text"] = result ? json::object(cp437_to_utf8(result->text)) : json::object(nullptr);
    out["wall_seconds"] = or_null(record.wall_seconds);
    out["cpu_seconds"] = or_null(record.cpu_seconds);
    json::object rows = json::object::array();
    // Screen rows count from 1 and the array from 0, so row 1 is the first element of "page".
    for (int row = 1; row <= text_rows; ++row)
        rows.push_back(cp437_to_utf8(page.row(row)));
    out["page"] = std::move(rows);
    return json::text_of(out);
}

// Takes the same branches as write_file(), but with a trial in place of each write, so a bad path
// can be told before time is spent on a run.
bool result_file_usable(const std::string& path, const char* program_name) {
    const result_target target = resolve(path);
    std::string why = target.why;
    bool usable = false;
    switch (target.how) {
    case result_target::kind::standard_output: usable = true; break;
    case result_target::kind::replaced: usable = can_replace(target.path, why); break;
    case result_target::kind::written_into: usable = usable_as_it_is(target.path, why); break;
    case result_target::kind::refused: break;
    }
    if (!usable)
        say(program_name, path, why);
    return usable;
}

bool deliver(const destinations& to, const std::string& text, const char* program_name) {
    bool delivered = true;
    // A file named "-" or "/dev/stdout" is left to the step below, so the text goes out once even
    // when --json is given too.
    if (to.result_file && resolve(*to.result_file).how != result_target::kind::standard_output)
        delivered = write_file(*to.result_file, text + "\n", program_name);
    if (to.on_standard_output())
        delivered = to_standard_output(text + "\n", program_name) && delivered;
    return delivered;
}

}  // namespace screen_runtime::reports
