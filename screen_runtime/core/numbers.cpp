// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/number_text.hpp"
#include "screen_runtime/runtime.hpp"

namespace screen_runtime {

// Wraps the detail functions' strings as Text, leaving rounding, sign column and exponent form to
// them.
Text single_text(float value) { return Text(detail::single_number_text(value)); }
Text double_text(double value) { return Text(detail::double_number_text(value)); }

}  // namespace screen_runtime
