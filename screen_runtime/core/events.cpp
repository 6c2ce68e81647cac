// SPDX-License-Identifier: GPL-2.0-or-later
// The event check after each statement: a close request, a pause, a held
// failure.
#include <chrono>
#include <string>

#include "screen_runtime/core/failures.hpp"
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

}  // namespace screen_runtime
