// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/run_report.hpp"

#include <fcntl.h>
#include <sys/stat.h>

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

namespace screen_runtime::report {
namespace {

// Clang defines __GNUC__ as well, so its own macro is tested first; the other way round a Clang
// build would report itself as GCC.
std::string compiler_text() {
#if defined(__clang__)
    return std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("GCC ") + __VERSION__;
#else
    return "unknown";
#endif
}

// Both parts are fixed at compile time, so they describe the build and not the machine: an i686
// build run on a 64-bit processor still says i686.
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

std::string trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The processor's own name: its brand string on x86, else what Linux lists.
std::optional<std::string> processor_model() {
#if defined(__i386__) || defined(__x86_64__)
    // Three CPUID leaves of four 4-byte registers each: 3 * 4 * 4 = 48 bytes of text, kept in
    // register order.
    unsigned words[12] = {};
    unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
    // The last of the three leaves read below is 0x80000004, so a processor whose highest extended
    // leaf is lower has no complete brand string.
    if (highest >= 0x80000004u) {
        for (unsigned leaf = 0; leaf < 3; ++leaf)
            __get_cpuid(0x80000002u + leaf, &words[leaf * 4], &words[leaf * 4 + 1], &words[leaf * 4 + 2],
                        &words[leaf * 4 + 3]);
        std::string brand(reinterpret_cast<const char*>(words), sizeof words);
        // Cuts the padding at the first zero byte; c_str() ends the text even when all 48 bytes
        // are used. A blank brand falls through to the Linux list.
        brand.resize(std::strlen(brand.c_str()));
        if (!trimmed(brand).empty())
            return trimmed(brand);
    }
#endif
#ifdef __linux__
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("model name") || line.starts_with("Hardware") || line.starts_with("Processor")) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && !trimmed(line.substr(colon + 1)).empty())
                return trimmed(line.substr(colon + 1));
        }
#endif
    return std::nullopt;
}

std::string describe_errno(int error) { return error ? std::strerror(error) : "unknown error"; }

std::string temporary_name(const std::string& path) {
    // The process number keeps two processes apart and the serial two calls in one process:
    // "out.json" in process 4711 gives "out.json.tmp4711.1", then "out.json.tmp4711.2". Appending
    // to the path keeps the file in the target's directory, so the later rename stays on one file
    // system.
    static unsigned serial = 0;
#ifdef _WIN32
    const long process = _getpid();
#else
    const long process = getpid();
#endif
    return path + ".tmp" + std::to_string(process) + "." + std::to_string(++serial);
}

// Exclusive creation fails if the name exists, so no existing file is ever opened or truncated. On
// Windows the binary mode keeps "\n" from becoming "\r\n".
int open_exclusive(const std::string& name) {
#ifdef _WIN32
    return _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

bool close_file(int fd) {
#ifdef _WIN32
    return _close(fd) == 0;
#else
    return close(fd) == 0;
#endif
}

bool replace_file(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // Callers read the reason from errno, which MoveFileExA does not set; anything but a denied
    // access is reported as an I/O error.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

void say(const char* program_name, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "%s: cannot write the result to '%s': %s\n", program_name, path.c_str(), why.c_str());
}

// A new file beside `path`, under a name of its own, for the whole text to go
// to before it takes the name; -1 (said why) when none can be made.
int open_beside(const std::string& path, std::string& temporary, const char* program_name) {
    // Tested first because a temporary file beside a directory can be created without trouble, and
    // the failure would then only show at the rename. An error in the test itself counts as "not a
    // directory" and is left for the open to report.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        say(program_name, path, "Is a directory");
        return -1;
    }
    temporary = temporary_name(path);
    const int fd = open_exclusive(temporary);
    if (fd < 0)
        say(program_name, path, describe_errno(errno));
    return fd;
}

// The target keeps its old content until the rename, the last step, which runs only if writing,
// syncing and closing all succeeded.
bool write_file(const std::string& path, const std::string& text, const char* program_name) {
    std::string temporary;
    const int fd = open_beside(path, temporary, program_name);
    if (fd < 0)
        return false;
    bool written = true;
    int error = 0;
    const char* data = text.data();
    std::size_t left = text.size();
    // A write may take only part of the data, so the loop moves on by what was accepted. Empty
    // text skips it and yields an empty file.
    while (left > 0) {
#ifdef _WIN32
        const int done = _write(fd, data, static_cast<unsigned>(left));
#else
        const ssize_t done = write(fd, data, left);
        if (done < 0 && errno == EINTR)
            continue;
#endif
        if (done <= 0) {
            written = false;
            // A write that returns 0 sets no errno, so a full disk is reported in its place.
            error = done < 0 ? errno : ENOSPC;
            break;
        }
        data += done;
        left -= static_cast<std::size_t>(done);
    }
#ifndef _WIN32
    // The data must be on storage before the rename gives it the final name. EINVAL and EROFS mean
    // the descriptor cannot be synced, which is no failure of the write.
    if (written && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        written = false;
        error = errno;
    }
#endif
    // close_file stands first in the condition so that the descriptor is closed after a failed
    // write too; an earlier error is kept over one from closing.
    if (!close_file(fd) && written) {
        written = false;
        error = errno;
    }
    if (written && !replace_file(temporary, path)) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(temporary.c_str());
        say(program_name, path, describe_errno(error));
    }
    return written;
}

}  // namespace

// Whole seconds in UTC, so the epoch gives "1970-01-01T00:00:00Z".
std::string utc_text(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

void add_context(json::object_writer& out, const program_identity& identity, const char* front_end,
                 std::chrono::system_clock::time_point when) {
    out.text("program", identity.name);
    // An empty version becomes null; the pointer itself is dereferenced and must not be null.
    out.text_or_null("version", *identity.version ? std::optional<std::string>(identity.version) : std::nullopt);
    out.text("front_end", front_end);
    out.text("compiler", compiler_text());
    out.text("system", system_text());
    out.text_or_null("cpu_model", processor_model());
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown, which is written as null.
    out.raw("cpu_cores", processors ? std::to_string(processors) : "null");
    out.text("date_time", utc_text(when));
}

std::string single_run(const program_identity& identity, const char* front_end,
                       std::chrono::system_clock::time_point started, run_end end, int exit_status,
                       const std::optional<program_result>& result, const page_characters& page) {
    json::object_writer out;
    add_context(out, identity, front_end, started);
    out.text("end", run_end_name(end));
    out.integer("exit_status", exit_status);
    out.number_or_null("result_seconds", result ? std::optional<double>(result->seconds) : std::nullopt);
    out.text_or_null("result_text", result ? std::optional<std::string>(cp437_to_utf8(result->text)) : std::nullopt);
    // Rows count from 1. The array is assembled by hand from quoted strings, hence raw below: text
    // would quote it a second time.
    std::string rows = "[";
    for (int row = 1; row <= text_rows; ++row)
        rows += (row > 1 ? ", " : "") + json::quoted(cp437_to_utf8(page.row(row)));
    out.raw("page", rows + "]");
    return out.finish();
}

bool result_file_usable(const std::string& path, const char* program_name) {
    // With an empty path the temporary name would be a valid one in the current directory, and the
    // trial would wrongly succeed.
    if (path.empty()) {
        say(program_name, path, "No such file or directory");
        return false;
    }
    // Takes the same first step as write_file, then removes the trial file, so an existing result
    // stays untouched.
    std::string temporary;
    const int fd = open_beside(path, temporary, program_name);
    if (fd < 0)
        return false;
    close_file(fd);
    std::remove(temporary.c_str());
    return true;
}

bool deliver(const destinations& to, const std::string& text, const char* program_name) {
    // A failed file does not stop the standard output from being tried; with neither destination
    // set the answer is true.
    bool delivered = true;
    if (to.result_file)
        delivered = write_file(*to.result_file, text + "\n", program_name);
    if (to.json) {
        // Cleared so that a stale error is not reported; if it is still 0 on failure the message
        // says "unknown error".
        errno = 0;
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
        // Output is buffered, so a failure may appear only at the flush; ferror also catches one
        // from the two calls before.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "%s: the result could not be written to standard output: %s\n", program_name,
                         describe_errno(errno).c_str());
            delivered = false;
        }
    }
    return delivered;
}

}  // namespace screen_runtime::report
