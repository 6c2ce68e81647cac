// SPDX-License-Identifier: GPL-2.0-or-later
// Numbered failures held to the end of their statement, the event check after
// each statement, the key read and the end-of-program step.
#include <chrono>
#include <cstdio>
#include <string>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/frontend.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/core/state.hpp"

namespace screen_runtime::detail {

const char* failure_message(std::int32_t number) {
    switch (number) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 11: return "Division by zero";
    default: return "Unprintable error";
    }
}

std::string failure_title(std::int32_t number) {
    char title[64];
    std::snprintf(title, sizeof title, "%s%u", "Unhandled Error #", static_cast<unsigned>(number));
    return title;
}

std::string failure_text(std::int32_t number, std::uint32_t statement) {
    char text[256];
    std::snprintf(text, sizeof text, "Line: %u (in %s)\n%s%s", static_cast<unsigned>(statement),
                  "main module", failure_message(number), "\nContinue?");
    return text;
}

void raise_overflow() { raise_failure(6); }

std::int32_t round_overflow() {
    raise_failure(6);
    return 0;
}

namespace {

void wait_while_paused() {
    shared_state& s = shared();
    std::unique_lock lock(s.wait_mutex);
    while (s.paused.load() && !s.close_requested.load())
        s.program_wakeup.wait_for(lock, std::chrono::milliseconds(100));
}

void report_held_failure(std::uint32_t statement) {
    const std::int32_t number = screen().held_failure;
    const std::string title = failure_title(number);
    const std::string text = failure_text(number, statement);
    frontend* front = shared().front;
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
    program.failure_held = false;
    screen().held_failure = 0;
}

}  // namespace
}  // namespace screen_runtime::detail

namespace screen_runtime {

using namespace detail;

void raise_failure(std::int32_t number) {
    if (program.failure_held)  // only the first failure of a statement counts
        return;
    screen().held_failure = number <= 0 ? 5 : number;
    program.failure_held = true;
    flag_pending();
}

void check_events(std::uint32_t statement) {
    shared_state& s = shared();
    for (;;) {
        // Cleared first: a cause recorded after this point sets the flag again.
        pending_events.store(false, std::memory_order_seq_cst);
        if (s.close_requested.load()) {
            note_run_end(run_end::closed);
            end_now(0);
        }
        if (s.paused.load()) {
            wait_while_paused();
            continue;
        }
        if (program.failure_held) {
            report_held_failure(statement);
            continue;
        }
        return;
    }
}

Text read_key() {
    yield_processor();
    if (program.failure_held)
        return {};
    const std::optional<key_entry> key = take_key();
    if (!key) {
        // A key source that has ended will never end the wait: treat it as a close.
        if (shared().input_ended.load()) {
            shared().close_requested.store(true);
            flag_pending();
        }
        return {};
    }
    const bool extended = key->character == 0 || (key->character == 0xE0 && key->scan_code != 0);
    if (extended)
        return Text(std::string{'\0', static_cast<char>(key->scan_code)});
    return Text(std::string(1, static_cast<char>(key->character)));
}

void end_program() {
    screen_state& scr = screen();
    scr.move_held = false;
    const std::uint8_t attribute = scr.attribute();
    const char prompt[] = "Press any key to continue";
    for (int column = 1; column <= text_columns; ++column) {
        const std::uint32_t address = cell_address(text_rows, column);
        const bool in_prompt = column <= static_cast<int>(sizeof prompt - 1);
        poke(address, in_prompt ? static_cast<std::uint8_t>(prompt[column - 1]) : blank_character);
        poke(address + 1, attribute);
    }
    discard_keys();
    shared_state& s = shared();
    for (;;) {
        if (s.close_requested.load()) {
            note_run_end(run_end::closed);
            end_now(0);
        }
        // Pause is a key pressed after the prompt too: holding at a prompt
        // that ends on a key would only swallow the key that ends it.
        if (take_key() || s.paused.load() || s.input_ended.load()) {
            note_run_end(run_end::finished);
            end_now(0);
        }
        std::unique_lock lock(s.wait_mutex);
        s.program_wakeup.wait_for(lock, std::chrono::milliseconds(100));
    }
}

}  // namespace screen_runtime
