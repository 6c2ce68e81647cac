// SPDX-License-Identifier: GPL-2.0-or-later
// The event check after each statement: a close request, a pause, a held
// failure; and the key read, which sees the end of the key source.
#include <chrono>
#include <string>

#include "screen_runtime/core/failures.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/core/state.hpp"

namespace screen_runtime::detail {
namespace {

void wait_while_paused() {
    shared_state& s = shared();
    std::unique_lock lock(s.wait_mutex);
    while (s.paused.load() && !s.close_requested.load())
        s.program_wakeup.wait_for(lock, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace screen_runtime::detail

namespace screen_runtime {

using namespace detail;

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

}  // namespace screen_runtime
