// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace screen_runtime {

// The character shown for a code page 437 code. Codes 1-31 and 127 are the
// screen's graphic symbols rather than controls; 0 shows as a space and 255
// as a no-break space.
char32_t cp437_to_unicode(std::uint8_t code);

// The code that displays as `c`, for turning typed text into screen codes.
// Printable ASCII maps to itself; controls and characters the screen cannot
// show give nullopt.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

// Appends `c` as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The kit's one UTF-8 reader: the character at `p` (before `end`), with `p`
// moved past it. What starts no well-formed character (a stray continuation
// byte, an overlong form, a surrogate, a value past U+10FFFF, a sequence cut
// short) is U+FFFD and takes one byte, so the text after it still reads.
char32_t next_utf8(const char*& p, const char* end);

// Each byte read as a code page 437 code.
std::string cp437_to_utf8(std::string_view bytes);

// Writes one page row (text_columns cells of code, attribute) as UTF-8 with
// trailing spaces and code 0 dropped. Allocates nothing, so fatal-error
// reporting can use it. Stops before a character that would not fit in
// out_size; writes no terminator. Returns the number of bytes written.
std::size_t page_row_to_utf8(const std::uint8_t* row_cells, char* out, std::size_t out_size);

}  // namespace screen_runtime
