// SPDX-License-Identifier: GPL-2.0-or-later
// How a program starts on the runtime: its main() hands over to run_program,
// or, for a layer that adds options of its own (the reports), reads the
// command line with them and launches the run itself.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/core/text_page.hpp"
#include "screen_runtime/program_identity.hpp"

namespace screen_runtime {

using program_function = void (*)();
struct frontend_bootstrap;

// Reads the command line (a front end, --scale, --fullscreen, --help,
// --version), picks a front end and runs the program on it. Returns the
// process's exit status: 2 for a wrong command line, 1 when --help or
// --version cannot be written or no front end can run.
int run_program(int argc, char** argv, program_function program, const program_identity& identity);

// For a program that states no identity of its own (the test programs): named
// after argv[0], with no version, copyright, licence or bug-report lines.
program_identity identity_from(int argc, char** argv);
int run_program(int argc, char** argv, program_function program);

// What one run is started with.
struct launch_options {
    const frontend_bootstrap* front = nullptr;  // null: the first that can run here
    bool front_named = false;                   // named on the command line (its failure is then an error)
    int scale = 0;                              // the window's; 0: the desktop's pixel density decides
    bool fullscreen = false;
    const char* window_option = nullptr;        // the first of --scale and --fullscreen given, for messages
    bool page_on_stdout = true;                 // headless: the final page on standard output
    progress_reader progress = nullptr;         // headless: the progress line on a terminal
    // Right before the run, after the front end is chosen: false (said why)
    // ends the launch with status 1, the program not started.
    std::function<bool()> before_run;
};

// What one run gave back.
struct run_record {
    int status = 0;            // the process's exit status
    run_end end = run_end::not_ended;
    std::array<std::uint8_t, page_bytes> final_page{};  // text page 0: character, attribute
    const char* front_end = "";
    std::chrono::system_clock::time_point started;
    bool ran = false;          // false: refused before the run (the status says how)
    // From the front end's start to the run's end; the process's CPU time in
    // that span, every thread's. Absent when the run did not start.
    std::optional<double> wall_seconds;
    std::optional<double> cpu_seconds;
};

// Runs the program once as `options` say; the record is filled whatever happens.
run_record launch(const launch_options& options, program_function program, const program_identity& identity);

// Options a layer above the runtime adds to its command line.
struct extra_option {
    const char* name;  // the long name, without "--"
    bool takes_value;
};
struct command_line_extension {
    std::vector<extra_option> options;
    // One of them, given (with its value, when it takes one): an error
    // message, or empty when it is sound.
    std::function<std::string(std::string_view name, std::string_view value)> take;
    std::string help;         // its paragraph of --help, lines ending in '\n'
    std::string status_one;   // --help's line for exit status 1, in place of the runtime's
};

// The command line as read: what to do, and the launch it asks for.
struct command_line {
    enum class request { run, help, version } wanted = request::run;
    launch_options launch;
    std::string error;  // empty when the line is sound
};
command_line read_command_line(int argc, char** argv, const command_line_extension* extension = nullptr);

// The steps of run_program around a read command line: a wrong line said
// with the hint (status 2), or --help or --version written (0 or 1);
// nothing for a run.
std::optional<int> answer_without_running(const command_line& line, const program_identity& identity,
                                          const command_line_extension* extension = nullptr);

// The --help text, listing the front ends of this build.
std::string usage_text(const program_identity& identity, const command_line_extension* extension = nullptr);

// The --version text: name and version, copyright, licence.
std::string version_text(const program_identity& identity);

// A command-line error after reading it (such as an option that needs
// another): said with the hint, status 2.
int command_line_error(const program_identity& identity, const std::string& error);

}  // namespace screen_runtime
