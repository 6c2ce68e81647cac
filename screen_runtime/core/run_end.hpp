// SPDX-License-Identifier: GPL-2.0-or-later
// How a run ended, and what a program lets the runtime read of its screen
// for the reports around a run (--json, --result-file, --runs, the headless
// progress line). Set by the program's entry before the run; read by the
// front ends and by the entry after it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen_runtime/core/frontend.hpp"

namespace screen_runtime {

enum class run_end : int {
    not_ended,         // the program has not ended (or never started)
    finished,          // it reached its end and ended there
    closed,            // a close request ended it (close button, Ctrl+Break, a signal, input gone)
    failure_declined,  // a failure report was answered No
    internal_error,    // the runtime itself failed
    not_started,       // the front end could not start, so the program never ran
};

// The words --json uses for each end.
const char* run_end_name(run_end end);

// The characters of text page 0 (code page 437), row by row.
class page_characters {
public:
    explicit page_characters(const std::uint8_t* cells);  // page_bytes bytes: character, attribute
    // Row 1-25 as 80 characters, trailing blanks and code 0 removed.
    std::string row(int row) const;

private:
    std::array<std::uint8_t, page_bytes> cells_;
};

// A result the program showed: its value and the text it showed it as.
struct program_result {
    double seconds = 0;
    std::string text;  // code page 437, as on the screen
};

// Progress as the program shows it: `done` of `total` steps.
struct program_progress {
    long done = 0;
    long total = 0;
};

// What a program says about its run; each reader is optional.
struct program_reporting {
    // Main thread, after the run: the result shown on the final page, if any.
    std::optional<program_result> (*result)(const page_characters& page) = nullptr;
    // Front end's thread, on a sampled page: the progress shown there, if any.
    // Must be cheap: it runs beside the program.
    std::optional<program_progress> (*progress)(const page_characters& page) = nullptr;
};

namespace detail {

// Program thread, right before the program ends.
void note_run_end(run_end end) noexcept;
run_end noted_run_end() noexcept;
void forget_run_end() noexcept;

void set_reporting(const program_reporting& reporting, bool page_on_stdout);

}  // namespace detail

// For the front ends: the program's readers, and whether the headless page
// goes to standard output (not when the report takes standard output).
const program_reporting& reporting();
bool page_on_stdout();
}  // namespace screen_runtime
