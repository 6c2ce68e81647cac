// SPDX-License-Identifier: GPL-2.0-or-later
// Numbered failures, their reports and the critical errors: every text the
// user reads about an error is spelled in failures.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace screen_runtime::detail {

// The message of a failure number: "Overflow", "Illegal function call", ...
const char* failure_message(std::int32_t number);

// The held failure's report for a statement, through the front end (or on
// standard error without one). Returns when it was answered Yes; ends the
// program otherwise.
void report_held_failure(std::uint32_t statement);

// Shows a critical error box and ends the process at once.
[[noreturn]] void critical_exit(const char* title, const char* text) noexcept;

}  // namespace screen_runtime::detail
