// SPDX-License-Identifier: GPL-2.0-or-later
// How a run ended, and what a program lets the runtime read of its screen:
// the characters of the page, and the progress it shows there. Noted by the
// core as the program ends; launch() gives it back in the run's record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "screen_runtime/core/text_page.hpp"

namespace screen_runtime {

enum class run_end : int {
    not_ended,         // the program has not ended (or never started)
    finished,          // it reached its end and ended there
    closed,            // a close request ended it (close button, Ctrl+Break, a signal, input gone)
    failure_declined,  // a failure report was answered No
    internal_error,    // the runtime itself failed
    not_started,       // the front end could not start, so the program never ran
};

// The words the reports use for each end.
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

// Progress as a program shows it: `done` of `total` steps.
struct program_progress {
    long done = 0;
    long total = 0;
};
// Front end's thread, on a sampled page: the progress shown there, if any.
// Must be cheap: it runs beside the program.
using progress_reader = std::optional<program_progress> (*)(const page_characters& page);

namespace detail {

// Program thread, right before the program ends; the run's start forgets it.
void note_run_end(run_end end) noexcept;
run_end noted_run_end() noexcept;
void forget_run_end() noexcept;

}  // namespace detail
}  // namespace screen_runtime
