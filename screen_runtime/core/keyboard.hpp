// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS-style key queue in the memory image: head and tail words at 41Ah
// and 41Ch, sixteen two-byte entries (character code, scan code) from 41Eh,
// one always free, so fifteen presses wait at most.
#pragma once

#include <cstdint>
#include <optional>

namespace screen_runtime::detail {

struct key_entry {
    std::uint8_t character;
    std::uint8_t scan_code;
    friend bool operator==(const key_entry&, const key_entry&) = default;
};

inline constexpr int key_queue_capacity = 15;

// False when the queue was full and the press was dropped.
bool queue_key(key_entry key);
std::optional<key_entry> take_key();
void discard_keys();
int queued_keys();

}  // namespace screen_runtime::detail
