// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's entry for a program: the command line, the choice of front
// end, the process-wide handlers, then the run.
#include "screen_runtime/program.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/run.hpp"
#include "screen_runtime/core/scaling.hpp"
#include "screen_runtime/registry.hpp"
#include "screen_runtime/repeated_runs.hpp"
#include "screen_runtime/run_report.hpp"
#ifdef _WIN32
#include "screen_runtime/platform/windows.hpp"
#endif

namespace screen_runtime {
namespace {

// Freed when memory runs out, so the "Out of memory" box has room to appear.
char* emergency_reserve = nullptr;

void on_out_of_memory() {
    delete[] emergency_reserve;
    emergency_reserve = nullptr;
    std::set_new_handler(nullptr);
    critical_exit(critical_error::out_of_memory);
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

enum class request { run, help, version };

struct command_line {
    request wanted = request::run;
    const frontend_bootstrap* chosen = nullptr;
    report::destinations report;  // --json, --result-file
    long runs = 0;                // --runs N; 0: one run in this process
    window_options window;       // --scale and --fullscreen
    const char* window_option = nullptr;  // the first of them given, for messages
    std::string error;  // empty when the line is sound
};

// The options of the reports around a run; the first two take a value, as
// --scale does.
constexpr const char* report_options[] = {"result-file", "runs", "json"};

bool takes_value(const std::string& name) { return name == "result-file" || name == "runs" || name == "scale"; }

// --runs' count: a whole number from 1 to a million.
long run_count(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 7)
        return 0;
    const long count = std::strtol(text.c_str(), nullptr, 10);
    return count <= 1000000 ? count : 0;
}

// The long options: --help, --version and one per front end of this build.
std::vector<std::string> long_option_names() {
    std::vector<std::string> names{"help", "version", "scale", "fullscreen"};
    for (const frontend_bootstrap* candidate : registered_frontends())
        names.emplace_back(candidate->name);
    for (const char* name : report_options)
        names.emplace_back(name);
    return names;
}

// As GNU getopt_long does: an exact name, or a prefix of exactly one name.
std::string match_long_option(std::string_view given, std::string& error) {
    std::vector<std::string> matches;
    for (const std::string& name : long_option_names()) {
        if (name == given)
            return name;
        if (name.starts_with(given))
            matches.push_back(name);
    }
    if (matches.size() == 1)
        return matches.front();
    if (matches.empty()) {
        error = "unrecognized option '--" + std::string(given) + "'";
    } else {
        error = "option '--" + std::string(given) + "' is ambiguous; possibilities:";
        for (const std::string& name : matches)
            error += " '--" + name + "'";
    }
    return {};
}

// --scale's factor: a whole number from 1 to largest_scale_option; 0 with
// the error set otherwise.
int parse_scale(std::string_view given, std::string& error) {
    int factor = 0;
    bool digits = !given.empty() && given.size() <= 3;  // three digits cannot overflow
    for (std::size_t i = 0; digits && i < given.size(); ++i) {
        digits = given[i] >= '0' && given[i] <= '9';
        factor = factor * 10 + (given[i] - '0');
    }
    if (digits && factor >= 1 && factor <= largest_scale_option)
        return factor;
    error = "invalid scale '" + std::string(given) + "': a whole factor from 1 to " +
            std::to_string(largest_scale_option) + " is wanted";
    return 0;
}

// --scale and --fullscreen against the front end that will run: an error
// when it was named and does not scale, or when the factor is too large for
// the screen. A front end taken by default that does not scale (no display)
// has said why already; the options then go unused.
std::string check_window_options(const command_line& line, const frontend_bootstrap& chosen) {
    if (!line.window_option)
        return {};
    if (!chosen.largest_scale)
        return line.chosen ? std::string("option '") + line.window_option + "' applies only to the window, not to '--" +
                                 chosen.name + "'"
                           : std::string();
    if (line.window.scale > 1) {
        const int fits = chosen.largest_scale();
        if (fits > 0 && line.window.scale > fits)
            return "scale " + std::to_string(line.window.scale) + " is too large for the screen: at most " +
                   std::to_string(fits) + " fits";
    }
    return {};
}

// Reads the whole line before acting on any of it, so that a bad option
// after --help or --version is still an error.
command_line parse(int argc, char** argv) {
    command_line line;
    bool options_ended = false;
    const auto ask = [&line](request wanted) {
        if (line.wanted == request::run)  // the first of --help and --version wins
            line.wanted = wanted;
    };
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        const std::string_view argument = argv[i];
        if (options_ended || argument == "-" || !argument.starts_with("-")) {
            line.error = "extra operand '" + std::string(argument) + "'";
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument.starts_with("--")) {
            const std::string_view body = argument.substr(2);
            const std::size_t equals = body.find('=');
            const std::string name = match_long_option(body.substr(0, equals), line.error);
            if (name.empty())
                break;
            if (takes_value(name)) {
                std::string value;
                if (equals != std::string_view::npos)
                    value = std::string(body.substr(equals + 1));
                else if (i + 1 < argc)
                    value = argv[++i];
                else
                    line.error = "option '--" + name + "' requires an argument";
                if (!line.error.empty())
                    break;
                if (name == "runs") {
                    line.runs = run_count(value);
                    if (line.runs == 0)
                        line.error = "invalid number of runs '" + value + "' (a whole number from 1 to 1000000)";
                } else if (name == "scale") {
                    line.window.scale = parse_scale(value, line.error);
                    line.window_option = line.window_option ? line.window_option : "--scale";
                } else {
                    line.report.result_file = value;
                }
            } else if (equals != std::string_view::npos) {
                line.error = "option '--" + name + "' doesn't allow an argument";
            } else if (name == "json") {
                line.report.json = true;
            } else if (name == "fullscreen") {
                line.window.fullscreen = true;
                line.window_option = line.window_option ? line.window_option : "--fullscreen";
            } else if (name == "help") {
                ask(request::help);
            } else if (name == "version") {
                ask(request::version);
            } else {
                const frontend_bootstrap* named = nullptr;
                for (const frontend_bootstrap* candidate : registered_frontends())
                    if (name == candidate->name)
                        named = candidate;
                if (line.chosen)
                    line.error = "only one front end can be chosen, not also '--" + name + "'";
                line.chosen = named;
            }
        } else {
            for (const char letter : argument.substr(1)) {
                if (letter != 'h') {
                    line.error = std::string("invalid option -- '") + letter + "'";
                    break;
                }
                ask(request::help);
            }
        }
    }
    return line;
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

// After a run: its report, from the final page and how it ended. A report
// that cannot be delivered makes the status 1.
int report_run(const report::destinations& to, const program_identity& identity, const char* front_end,
               std::chrono::system_clock::time_point started, int status, const program_reporting& reporting) {
    std::array<std::uint8_t, page_bytes> cells;
    detail::copy_text_page(cells.data());
    const page_characters page(cells.data());
    run_end end = detail::noted_run_end();
    if (end == run_end::not_ended)  // closed during start-up, a front end that failed, or the runtime
        end = status == 0 ? run_end::closed : status == internal_error_status ? run_end::internal_error
                                                                             : run_end::not_started;
    std::optional<program_result> result;
    if (reporting.result)
        result = reporting.result(page);
    const std::string text = report::single_run(identity, front_end, started, end, status, result, page);
    return report::deliver(to, text, identity.name) ? status : 1;
}

}  // namespace

std::string usage_text(const program_identity& identity) {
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
    text +=
        "\n"
        "Reports (without them a run is as above):\n"
        "      --json       after the run, one JSON object on standard output with the\n"
        "                   result, how the run ended and its context; the headless\n"
        "                   page is then in the object, not on standard output\n"
        "      --result-file=PATH  the same object written to PATH (replaced whole)\n"
        "      --runs=N     run the whole program N times, each in a fresh process\n"
        "                   (headless unless a front end is chosen), print each result\n"
        "                   and mean, standard deviation, median, min and max\n"
        "\n"
        "  -h, --help       display this help and exit\n"
        "      --version    output version information and exit\n"
        "\n"
        "Keys: Pause holds the run until another key; Ctrl+Break, Alt+F4 or closing the\n"
        "window ends it; Alt+Enter switches the window to and from full screen.\n"
        "\n"
        "Exit status:\n"
        " 0  after a normal end, a close, or a declined failure report,\n"
        " 1  if the chosen front end cannot start, this text or a report cannot be\n"
        "    written, or one of the --runs failed,\n"
        " 2  if the command line is wrong.\n"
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

int run_program(int argc, char** argv, program_function program) {
    std::string_view name = argc > 0 && argv[0] && *argv[0] ? argv[0] : "program";
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    static std::string kept;  // outlives the run: the identity points into it
    kept = name;
    return run_program(argc, argv, program, program_identity{kept.c_str(), "", "", "", "", ""});
}

int run_program(int argc, char** argv, program_function program, const program_identity& identity) {
    return run_program(argc, argv, program, identity, program_reporting{});
}

int run_program(int argc, char** argv, program_function program, const program_identity& identity,
                const program_reporting& reporting) {
#ifdef _WIN32
    detail::use_utf8_arguments(argc, argv);
#endif
    detail::prepare_process();  // before anything opens a file
    // Then at once, so that a close during start-up is a close, not a kill.
    detail::install_close_signals();
    const command_line line = parse(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", identity.name,
                     line.error.c_str(), identity.name);
        return 2;
    }
    if (line.wanted == request::help)
        return write_out(usage_text(identity), identity.name);
    if (line.wanted == request::version)
        return write_out(version_text(identity), identity.name);
    if (line.runs > 0) {
        if (line.window_option && !line.chosen) {  // the runs are headless then
            std::fprintf(stderr, "%s: option '%s' needs '--window' with '--runs'\nTry '%s --help' for more information.\n",
                         identity.name, line.window_option, identity.name);
            return 2;
        }
        return run_repeatedly(repeat_request{line.runs, line.chosen, line.report, line.window}, identity);
    }
    const frontend_bootstrap* chosen = line.chosen ? line.chosen : default_frontend(identity.name);
    if (!chosen) {
        std::fprintf(stderr, "%s: no front end can run here\n", identity.name);
        return 1;
    }
    if (const std::string wrong = check_window_options(line, *chosen); !wrong.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", identity.name, wrong.c_str(),
                     identity.name);
        return 2;
    }
    set_window_options(line.window);

    // The handler first: a reserve that cannot be had is already the report.
    std::set_new_handler(on_out_of_memory);
    emergency_reserve = new char[256 * 1024];
    detail::set_binary_input();
    if (line.report.result_file && !report::result_file_usable(*line.report.result_file, identity.name))
        return 1;
    detail::set_reporting(reporting, !line.report.json);
    detail::forget_run_end();
    const auto started = std::chrono::system_clock::now();
    const std::unique_ptr<frontend> front = chosen->create();
    const int status = run_on(*front, system_time_source(), program);
    if (!line.report.wanted())
        return status;
    return report_run(line.report, identity, chosen->name, started, status, reporting);
}

}  // namespace screen_runtime
