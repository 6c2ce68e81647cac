// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's video up with a driver that shows windows, and what to say when a
// display cannot be had.
#pragma once

#include <string>

namespace screen_runtime::sdl2 {

// SDL's video subsystem up with a driver that shows windows, or the reason why not.
std::string init_video();

// Names the display that failed, in one line: "cannot <what> a window on ...".
std::string display_problem(const char* what);

}  // namespace screen_runtime::sdl2
