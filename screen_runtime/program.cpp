// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's entry for a program: the command line, the choice of front
// end, the process-wide handlers, then the run.
#include "screen_runtime/program.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/run.hpp"
#include "screen_runtime/core/scaling.hpp"
#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/headless/frontend.hpp"
#include "screen_runtime/registry.hpp"

#ifdef _WIN32
#include <windows.h>

#include "screen_runtime/platform/windows.hpp"
#endif

namespace screen_runtime {
namespace {

// The CPU time this process has used so far, every thread's.
double process_cpu_seconds() {
#ifdef _WIN32
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;  // 100 ns ticks
#else
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
#endif
}

// Freed when memory runs out, so the "Out of memory" box has room to appear.
char* emergency_reserve = nullptr;

void on_out_of_memory() {
    delete[] emergency_reserve;
    emergency_reserve = nullptr;
    std::set_new_handler(nullptr);
    critical_exit(critical_error::out_of_memory);
}

const frontend_bootstrap* find_frontend(std::string_view name) {
    for (const frontend_bootstrap* candidate : registered_frontends())
        if (name == candidate->name)
            return candidate;
    return nullptr;
}

// The first front end that can serve here; says so when it is not the first choice.
const frontend_bootstrap* default_frontend(const char* program_name) {
    std::string first_reason;
    for (const frontend_bootstrap* candidate : registered_frontends()) {
        const std::string reason = candidate->unusable_reason();
        if (reason.empty()) {
            if (!first_reason.empty())
                std::fprintf(stderr, "%s: %s; running %s\n", program_name, first_reason.c_str(),
                             candidate->name);
            return candidate;
        }
        if (first_reason.empty())
            first_reason = reason;
    }
    return nullptr;
}

using request = command_line::request;

// One long option of the command line: its name, without "--", and whether
// it takes a value.
struct long_option {
    std::string name;
    bool takes_value;
};

// The one table of long options: --help, --version, the window's, one per
// front end of this build, then those of the layer above.
std::vector<long_option> long_options(const command_line_extension* extension) {
    std::vector<long_option> table{{"help", false}, {"version", false}, {"scale", true}, {"fullscreen", false}};
    for (const frontend_bootstrap* candidate : registered_frontends())
        table.push_back({candidate->name, false});
    if (extension)
        for (const extra_option& option : extension->options)
            table.push_back({option.name, option.takes_value});
    return table;
}

// --scale's factor: a whole number from 1 to largest_scale_option; 0 with
// the error set otherwise.
int parse_scale(std::string_view given, std::string& error) {
    int factor = 0;
    const auto [end, failed] = std::from_chars(given.data(), given.data() + given.size(), factor);
    // Digits alone: from_chars takes a leading minus, and stops at a point.
    if (!given.empty() && given.front() != '-' && failed == std::errc() && end == given.data() + given.size() &&
        factor >= 1 && factor <= largest_scale_option)
        return factor;
    error = "invalid scale '" + std::string(given) + "': a whole factor from 1 to " +
            std::to_string(largest_scale_option) + " is wanted";
    return 0;
}

// --scale and --fullscreen against the front end that will run: an error
// when it was named and does not scale, or when the factor is too large for
// the screen. A front end taken by default that does not scale (no display)
// has said why already; the options then go unused.
std::string check_window_options(const launch_options& options, const frontend_bootstrap& chosen) {
    if (!options.window_option)
        return {};
    if (!chosen.largest_scale)
        return options.front_named ? std::string("option '") + options.window_option +
                                         "' applies only to the window, not to '--" + chosen.name + "'"
                                   : std::string();
    if (options.scale > 1) {
        const int fits = chosen.largest_scale();
        if (fits > 0 && options.scale > fits)
            return "scale " + std::to_string(options.scale) + " is too large for the screen: at most " +
                   std::to_string(fits) + " fits";
    }
    return {};
}

// One long option as matched, with its value when it takes one.
void take_long_option(const std::string& name, const char* value, command_line& line,
                      const command_line_extension* extension) {
    const std::string_view text = value ? value : "";
    launch_options& launch = line.launch;
    if (name == "scale") {
        launch.scale = parse_scale(text, line.error);
        launch.window_option = launch.window_option ? launch.window_option : "--scale";
    } else if (name == "fullscreen") {
        launch.fullscreen = true;
        launch.window_option = launch.window_option ? launch.window_option : "--fullscreen";
    } else if (name == "help" || name == "version") {
        if (line.wanted == request::run)  // the first of --help and --version wins
            line.wanted = name == "help" ? request::help : request::version;
    } else if (const frontend_bootstrap* named = find_frontend(name)) {
        if (launch.front)
            line.error = "only one front end can be chosen, not also '--" + name + "'";
        launch.front = named;
        launch.front_named = true;
    } else {
        line.error = extension->take(name, text);
    }
}

// The message for a long option that getopt_long did not take, `given` as
// written after "--". It says the same for a name it does not know and for a
// prefix of several, and with its own messages off (they are worded
// differently by each C library) names neither the kind nor the candidates;
// so only here the table is searched for the names that `given` begins.
std::string unmatched_long_option(std::string_view given, const std::vector<long_option>& table) {
    given = given.substr(0, given.find('='));
    std::string candidates;
    for (const long_option& option : table)
        if (option.name.starts_with(given))
            candidates += " '--" + option.name + "'";
    if (candidates.empty())
        return "unrecognized option '--" + std::string(given) + "'";
    return "option '--" + std::string(given) + "' is ambiguous; possibilities:" + candidates;
}

// getopt_long's state back to the start of a line, which may be read more
// than once in a process: an optind of 0 makes glibc and mingw-w64 alike
// start afresh (mingw-w64 sets its optreset from it).
void reset_getopt() {
    optind = 0;
    opterr = 0;  // the messages are ours
}

// '+': no reordering, the first operand ends the options (and is an error);
// ':': a missing value reported apart from an unknown option.
constexpr const char* option_letters = "+:h";

// A long option's code is past every letter, so that optopt tells them apart.
constexpr int first_long_code = 256;

// The table as getopt_long takes it, names pointing into `table`.
std::vector<option> getopt_table(const std::vector<long_option>& table) {
    std::vector<option> options;
    for (const long_option& entry : table)
        options.push_back({entry.name.c_str(), entry.takes_value ? required_argument : no_argument, nullptr,
                           first_long_code + static_cast<int>(options.size())});
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// The message for an option getopt_long refused, from what it left in optopt
// and `argument`, the argument it looked at.
std::string refusal(const std::vector<long_option>& table, std::string_view argument) {
    if (optopt >= first_long_code) {  // a known long option, its value wrong ('?' or ':' by the library)
        const long_option& wrong = table[optopt - first_long_code];
        return "option '--" + wrong.name + "' " +
               (wrong.takes_value ? "requires an argument" : "doesn't allow an argument");
    }
    if (optopt != 0)
        return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
    return unmatched_long_option(argument.starts_with("--") ? argument.substr(2) : argument, table);
}

// Writes a --help or --version text; a write that fails (a full disk, a
// closed pipe) is an error, never a silent success.
int write_out(const std::string& text, const char* program_name) {
    errno = 0;
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "%s: write error%s%s\n", program_name, error ? ": " : "",
                     error ? std::strerror(error) : "");
        return 1;
    }
    return 0;
}

}  // namespace

command_line read_command_line(int argc, char** argv, const command_line_extension* extension) {
    // The whole line is read before any of it is acted on, so that a bad
    // option after --help or --version is still an error.
    command_line line;
    const std::vector<long_option> table = long_options(extension);
    const std::vector<option> options = getopt_table(table);
    reset_getopt();
    bool options_ended = false;
    while (line.error.empty()) {
        // The argument getopt_long looks at; where optind is after an error
        // differs between the C libraries.
        const int at = optind == 0 ? 1 : optind;
        const int code = options_ended ? -1 : getopt_long(argc, argv, option_letters, options.data(), nullptr);
        if (code == -1) {
            // getopt_long stops at an operand ('+'), or once and for all
            // after "--". An operand is the layer's to take, if it takes any;
            // the options after it are read on.
            if (!options_ended && optind > at && std::string_view(argv[optind - 1]) == "--")
                options_ended = true;
            if (optind >= argc)
                break;
            const std::string_view operand = argv[optind++];
            line.error = extension && extension->operand ? extension->operand(operand)
                                                         : "extra operand '" + std::string(operand) + "'";
            continue;
        }
        if (code >= first_long_code)
            take_long_option(table[code - first_long_code].name, optarg, line, extension);
        else if (code == 'h' && line.wanted == request::run)
            line.wanted = request::help;
        else if (code != 'h')
            line.error = refusal(table, argv[at]);
    }
    return line;
}

std::string usage_text(const program_identity& identity, const command_line_extension* extension) {
    std::string text = std::string("Usage: ") + identity.name + " [OPTION]...\n" + identity.summary +
                       "\n"
                       "With no option, the first of these front ends that can run here is used:\n";
    for (const frontend_bootstrap* candidate : registered_frontends()) {
        char line[160];
        std::snprintf(line, sizeof line, "      --%-10s %s\n", candidate->name, candidate->description);
        text += line;
    }
    bool any_window = false;
    for (const frontend_bootstrap* candidate : registered_frontends())
        any_window = any_window || candidate->largest_scale;
    if (any_window)
        text +=
            "\n"
            "The window:\n"
            "      --scale=N    shows the page N times its size (a whole N; by default the\n"
            "                   factor the desktop's pixel density calls for, 1 at 96 dpi)\n"
            "      --fullscreen starts full screen\n";
    if (extension && !extension->help.empty())
        text += "\n" + extension->help;
    text +=
        "\n"
        "  -h, --help       display this help and exit\n"
        "      --version    output version information and exit\n"
        "\n"
        "Keys: Pause holds the run until another key; Ctrl+Break, Alt+F4 or closing the\n"
        "window ends it; Alt+Enter switches the window to and from full screen.\n"
        "\n"
        "Exit status:\n"
        " 0  after a normal end, a close, or a declined failure report,\n";
    text += extension && !extension->status_one.empty()
                ? extension->status_one
                : " 1  if the chosen front end cannot start or this text cannot be written,\n";
    text +=
        " 2  if the command line is wrong,\n"
        " 70 if the runtime itself fails (an internal error).\n"
        "\n";
    if (*identity.bug_report)
        text = text + identity.bug_report + "\n";
    return text;
}

std::string version_text(const program_identity& identity) {
    std::string text = identity.name;
    if (*identity.version)
        text = text + " " + identity.version;
    text += "\n";
    if (*identity.copyright)
        text = text + identity.copyright + "\n";
    return text + identity.licence;
}

int command_line_error(const program_identity& identity, const std::string& error) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", identity.name, error.c_str(),
                 identity.name);
    return 2;
}

std::optional<int> answer_without_running(const command_line& line, const program_identity& identity,
                                          const command_line_extension* extension) {
    if (!line.error.empty())
        return command_line_error(identity, line.error);
    if (line.wanted == request::help)
        return write_out(usage_text(identity, extension), identity.name);
    if (line.wanted == request::version)
        return write_out(version_text(identity), identity.name);
    return std::nullopt;
}

run_record launch(const launch_options& options, program_function program, const program_identity& identity) {
    run_record record;
    record.status = 1;
    record.end = run_end::not_started;
    const frontend_bootstrap* chosen = options.front ? options.front : default_frontend(identity.name);
    if (!chosen) {
        std::fprintf(stderr, "%s: no front end can run here\n", identity.name);
        return record;
    }
    record.front_end = chosen->name;
    if (const std::string wrong = check_window_options(options, *chosen); !wrong.empty()) {
        record.status = command_line_error(identity, wrong);
        return record;
    }
    set_window_options(window_options{options.scale, options.fullscreen});
    headless::set_options(headless::options{options.page_on_stdout, options.progress});

    // The handler first: a reserve that cannot be had is already the report.
    std::set_new_handler(on_out_of_memory);
    if (!emergency_reserve)
        emergency_reserve = new char[256 * 1024];
    detail::set_binary_input();
    if (options.before_run && !options.before_run())
        return record;
    detail::forget_run_end();
    record.started = std::chrono::system_clock::now();
    record.ran = true;
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    const std::unique_ptr<frontend> front = chosen->create();
    record.status = run_on(*front, system_time_source(), program);
    record.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    record.cpu_seconds = process_cpu_seconds() - cpu_start;
    detail::copy_text_page(record.final_page.data());
    record.end = detail::noted_run_end();
    if (record.end == run_end::not_ended)  // closed during start-up, a front end that failed, or the runtime
        record.end = record.status == 0                       ? run_end::closed
                     : record.status == internal_error_status ? run_end::internal_error
                                                              : run_end::not_started;
    return record;
}

program_identity identity_from(int argc, char** argv) {
    std::string_view name = argc > 0 && argv[0] && *argv[0] ? argv[0] : "program";
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    static std::string kept;  // outlives the run: the identity points into it
    kept = name;
    return program_identity{kept.c_str(), "", "", "", "", ""};
}

int run_program(int argc, char** argv, program_function program) {
    return run_program(argc, argv, program, identity_from(argc, argv));
}

int run_program(int argc, char** argv, program_function program, const program_identity& identity) {
#ifdef _WIN32
    detail::use_utf8_arguments(argc, argv);
#endif
    detail::prepare_process();  // before anything opens a file
    // Then at once, so that a close during start-up is a close, not a kill.
    detail::install_close_signals();
    const command_line line = read_command_line(argc, argv);
    if (const std::optional<int> answered = answer_without_running(line, identity))
        return *answered;
    return launch(line.launch, program, identity).status;
}

}  // namespace screen_runtime
