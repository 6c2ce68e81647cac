// SPDX-License-Identifier: GPL-2.0-or-later
// Who the program is: what starts it (program.hpp), reports on it
// (run_report.hpp) and repeats it (repeated_runs.hpp) all name it so.
#pragma once

namespace screen_runtime {

// What --help and --version say about the program, and the name its
// messages start with: the program's own, since the runtime serves any.
struct program_identity {
    const char* name;        // the command, e.g. "quarnelo"
    const char* version;     // e.g. "1.0.0"
    const char* summary;     // --help's description: lines of text, each ending in '\n'
    const char* copyright;   // e.g. "Copyright (C) 2026 The Quarnelo developers."
    const char* licence;     // --version's licence and warranty lines, each ending in '\n'
    const char* bug_report;  // --help's last line, e.g. "Report bugs to: ..."
};

}  // namespace screen_runtime
