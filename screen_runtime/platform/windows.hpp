// SPDX-License-Identifier: GPL-2.0-or-later
// What only the Windows build of the runtime needs beyond core/platform.hpp.
#pragma once

namespace screen_runtime::detail {

// Replaces argv, when it holds the process's own arguments (or the last of
// them), by the command line Windows keeps in UTF-16, converted once to
// UTF-8. main's argv holds them in the ANSI code page, which turns every
// character outside it into '?'. An argv made up by the caller is left as it
// is. argc stays: the count is the same.
void use_utf8_arguments(int argc, char**& argv);

}  // namespace screen_runtime::detail
