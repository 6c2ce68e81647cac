// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace screen_runtime::detail {

// Text of a single-precision value as the screen prints numbers: a sign
// character (blank or '-'), at most 7 significant digits, plain decimal form
// while it stays short and "E" exponent form otherwise. Zero is " 0".
std::string single_number_text(float value);

// Text of a double-precision value: at most 16 significant digits (15 when the
// 16th would be a 9) and "D" exponent form when plain form would be too long.
std::string double_number_text(double value);

}  // namespace screen_runtime::detail
