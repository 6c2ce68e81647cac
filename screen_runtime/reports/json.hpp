// SPDX-License-Identifier: GPL-2.0-or-later
// The JSON of the run reports, by nlohmann-json: objects keep their fields in
// the order written (ordered_json), doubles read back exactly, NaN and the
// infinities are null, and bytes that are not UTF-8 become U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace screen_runtime::json {

using object = nlohmann::ordered_json;

// As the reports are written: two-space indented, no newline after it.
inline std::string text_of(const object& value, int indent = 2) {
    return value.dump(indent, ' ', false, object::error_handler_t::replace);
}

// The whole text as one value; a discarded value (is_discarded()) when it is
// not JSON, so that a child's broken report is a failed run, not an exception.
inline object parsed(std::string_view text) { return object::parse(text, nullptr, false); }

}  // namespace screen_runtime::json
