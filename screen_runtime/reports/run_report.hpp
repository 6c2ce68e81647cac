// SPDX-License-Identifier: GPL-2.0-or-later
// The machine-readable report of a run (--json, --result-file): what the run
// showed and how it ended, with its context (version, front end, compiler,
// processor, date), as one JSON object.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/program.hpp"
#include "screen_runtime/program_identity.hpp"
#include "screen_runtime/reports/json.hpp"
#include "screen_runtime/reports/program.hpp"

namespace screen_runtime::reports {

// Where the report goes. Without either, a run is as it always was.
struct destinations {
    bool json = false;                      // standard output, instead of the headless page
    std::optional<std::string> result_file;  // this file, replaced whole or not at all
    bool wanted() const { return json || result_file; }
    // --json, or a result file named "-" or "/dev/stdout": the object alone
    // is then on standard output (once, if both are given).
    bool on_standard_output() const {
        return json || (result_file && (*result_file == "-" || *result_file == "/dev/stdout"));
    }
};

// The fields every report starts with: program, version, front end, compiler,
// system, processor model and count, and the date and time (UTC) given.
void add_context(json::object& out, const program_identity& identity, const char* front_end,
                 std::chrono::system_clock::time_point when);

// "2026-12-19T13:45:01Z".
std::string utc_text(std::chrono::system_clock::time_point when);

// The report of one finished run: its context, how it ended, the program's
// result where it shows one, its wall and CPU time and the final page.
std::string single_run(const program_identity& identity, const run_record& record,
                       const std::optional<program_result>& result, const page_characters& page);

// Before a run: whether the report can reach `path` (a file made beside a
// regular one, a device or FIFO open for writing); says why not on standard
// error.
bool result_file_usable(const std::string& path, const char* program_name);

// Writes `text` and a newline to the destinations; a write that fails is said
// on standard error and gives false. A regular file (or none) is written
// under another name and renamed onto `path` once complete, so it never
// holds half a report, and keeps its mode; a link is followed to its target;
// a device or FIFO is written into, never renamed over.
bool deliver(const destinations& to, const std::string& text, const char* program_name);

}  // namespace screen_runtime::reports
