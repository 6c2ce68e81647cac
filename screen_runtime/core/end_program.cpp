// SPDX-License-Identifier: GPL-2.0-or-later
// The end-of-program step: the prompt on the last row, then a fresh key.
#include <chrono>

#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/core/state.hpp"

namespace screen_runtime {

using namespace detail;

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
