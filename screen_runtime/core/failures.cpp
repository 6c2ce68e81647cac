// SPDX-License-Identifier: GPL-2.0-or-later
// Numbered failures held to the end of their statement, their reports, and
// the critical errors that end the process: every error text is here.
#include "screen_runtime/core/failures.hpp"

#include <cstdio>
#include <cstdlib>

#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/run.hpp"
#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/core/state.hpp"

namespace screen_runtime::detail {

// A failure is recorded rather than thrown: raise_failure stores its number in `program` and flags
// pending work, and report_held_failure later turns it into a question, where Yes clears the
// record and any other reply ends the run. Critical errors bypass that record and end the process
// from the thread that met them. A number without a message here gets the default text, never
// null.
const char* failure_message(std::int32_t number) {
    switch (number) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 11: return "Division by zero";
    default: return "Unprintable error";
    }
}

namespace {

std::string failure_title(std::int32_t number) {
    char title[64];
    std::snprintf(title, sizeof title, "%s%u", "Unhandled Error #", static_cast<unsigned>(number));
    return title;
}

// Statement 12 with failure 6 gives "Line: 12 (in main module)", then "Overflow", then
// "Continue?", each on its own line.
std::string failure_text(std::int32_t number, std::uint32_t statement) {
    char text[256];
    std::snprintf(text, sizeof text, "Line: %u (in %s)\n%s%s", static_cast<unsigned>(statement),
                  "main module", failure_message(number), "\nContinue?");
    return text;
}

}  // namespace

void report_held_failure(std::uint32_t statement) {
    const std::int32_t number = program.held_failure;
    const std::string title = failure_title(number);
    const std::string text = failure_text(number, statement);
    frontend* front = shared().front;
    // Without a front end nobody can answer, so this initial No stands and the run ends as
    // declined.
    answer reply = answer::no;
    if (front) {
        reply = front->ask_yes_no(title, text);
    } else {
        std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
    }
    if (reply != answer::yes) {
        note_run_end(reply == answer::closed ? run_end::closed : run_end::failure_declined);
        end_now(0);
    }
    // While the flag stays set raise_failure ignores new failures, so it must be cleared before
    // the program goes on.
    program.failure_held = false;
    program.held_failure = 0;
}

void raise_overflow() { raise_failure(6); }

std::int32_t round_overflow() {
    raise_failure(6);
    return 0;
}

void critical_exit(const char* title, const char* text) noexcept {
    if (frontend* front = shared().front)
        front->show_critical(title, text);
    else
        std::fprintf(stderr, "%s\n%s\n", title, text);
    // _Exit runs no exit handlers or destructors and need not flush stdio, so buffered output is
    // written out first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(shared().output_lost.load() ? lost_output_status : 0);
}

}  // namespace screen_runtime::detail

namespace screen_runtime {

void raise_failure(std::int32_t number) {
    if (detail::program.failure_held)  // only the first failure of a statement counts
        return;
    // Zero and negative numbers become 5: raising -3 is reported as "Illegal function call".
    detail::program.held_failure = number <= 0 ? 5 : number;
    detail::program.failure_held = true;
    detail::flag_pending();
}

void critical_exit(critical_error error) noexcept {
    switch (error) {
    case critical_error::out_of_memory: detail::critical_exit("Critical Error #7", detail::failure_message(7));
    case critical_error::division_by_zero: detail::critical_exit("Critical Error", detail::failure_message(11));
    }
    std::abort();  // no other error exists
}

}  // namespace screen_runtime
