// SPDX-License-Identifier: GPL-2.0-or-later
// Standard input and output without stdio: for key sources that read bytes
// and for reports on the way out of a fault, where nothing may be allocated.
#pragma once

#include <cstddef>

namespace screen_runtime {

// One byte of standard input, blocking; -1 at its end or on an error.
int read_input_byte();
// Writes every byte to a file descriptor (1 or 2). False when a write failed;
// errno says why. Async-signal-safe.
bool write_all(int fd, const char* data, std::size_t size) noexcept;

}  // namespace screen_runtime
