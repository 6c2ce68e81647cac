// SPDX-License-Identifier: GPL-2.0-or-later
// Failure reports and critical errors on standard error.
#include <cstring>
#include <string>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/streams.hpp"
#include "screen_runtime/headless/frontend.hpp"
#include "screen_runtime/headless/keys.hpp"
#include "screen_runtime/headless/progress.hpp"
#include "screen_runtime/core/run_end.hpp"

namespace screen_runtime::headless {
namespace {

void write_text(const char* text) noexcept { write_all(2, text, std::strlen(text)); }

void write_box(const char* title, const char* text) noexcept {
    write_text("[");
    write_text(title);
    write_text("]\n");
    write_text(text);
    write_text("\n");
}

}  // namespace

answer frontend::ask_yes_no(const std::string& title, const std::string& text) {
    progress_output::hold();  // the box, not a progress line over it
    write_box(title.c_str(), text.c_str());
    write_text("(y = Yes, any other byte = No) ");
    const int byte = headless::next_answer_byte(*host_);
    write_text("\n");
    progress_output::resume();
    if (byte == -2)
        return answer::closed;
    return byte == 'y' || byte == 'Y' ? answer::yes : answer::no;
}

void frontend::show_critical(const char* title, const char* text) noexcept {
    headless::give_terminal_back();  // the process ends without its exit handlers
    progress_output::hold();
    write_box(title, text);
    write_final_page(the_host());  // any thread, also before start()
}

}  // namespace screen_runtime::headless
