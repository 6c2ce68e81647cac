// SPDX-License-Identifier: GPL-2.0-or-later
// A terminal the process changed is given back however the process ends:
// on the ordinary way out by the caller, and when a signal whose default
// action ends the process arrives, by a handler that sets the saved modes
// back and writes the bytes that undo the screen modes, then lets the signal
// take its course, so the exit status stays the signal's. POSIX only.
//
// One terminal is guarded at a time: the front end that runs.
#pragma once

#include <cstddef>

namespace screen_runtime::platform {

// Main thread, before the caller changes anything on terminal `fd`: saves its
// modes as they are and installs the handlers. `restore_bytes` (copied, at
// most 255 bytes) are written to `fd` before the modes are set back. Signals
// that are ignored now stay ignored; a handler that was there (a sanitizer's)
// runs after the terminal is back. False if `fd` is no terminal.
bool guard_terminal(int fd, const char* restore_bytes, std::size_t size);

// Writes the restore bytes and sets the saved modes back now. Async-signal-
// safe; does nothing unless guarded.
void restore_terminal() noexcept;

// After the ordinary restore: the handlers go, the earlier dispositions are
// back (unless someone replaced ours meanwhile), nothing is guarded.
void release_terminal() noexcept;

// For input read byte by byte: `fd`'s terminal hands over every byte at once
// and echoes none; Ctrl+C stays a signal and output is unchanged. Guards it
// first; false (and nothing changed) if it is no terminal or the process is
// not in its foreground.
bool take_terminal_bytes_unechoed(int fd);

}  // namespace screen_runtime::platform
