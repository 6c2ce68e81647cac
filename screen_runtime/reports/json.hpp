// SPDX-License-Identifier: GPL-2.0-or-later
// The little JSON the run reports need: writing an object field by field,
// and reading back the objects a child run wrote.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace screen_runtime::json {

// A JSON string literal of UTF-8 text: quotes, backslashes and controls
// escaped (as \n, \t ... or \u00XX); bytes that are not UTF-8 become U+FFFD.
std::string quoted(std::string_view utf8);

// A number that reads back as the same double; null for NaN and infinities,
// which JSON has no words for.
std::string number(double value);

// Builds one object, fields in the order given, two-space indented.
class object_writer {
public:
    explicit object_writer(int indent = 0) : indent_(indent) {}
    object_writer& raw(std::string_view name, std::string_view json_text);
    object_writer& text(std::string_view name, std::string_view utf8);
    object_writer& text_or_null(std::string_view name, const std::optional<std::string>& utf8);
    object_writer& number(std::string_view name, double value);
    object_writer& number_or_null(std::string_view name, const std::optional<double>& value);
    object_writer& integer(std::string_view name, long long value);
    object_writer& boolean(std::string_view name, bool value);
    // Ends the object; no newline after it.
    std::string finish() const;
    int indent() const { return indent_; }

private:
    int indent_;
    std::string fields_;
};

// A parsed value; objects keep their fields by name.
struct value {
    enum class kind { null, boolean, number, string, array, object } type = kind::null;
    bool truth = false;
    double numeric = 0;
    std::string text;
    std::vector<value> items;
    std::map<std::string, value, std::less<>> fields;

    const value* field(std::string_view name) const;  // null when absent or not an object
};

// The whole text as one value; nullopt (and `error` says where) when it is not JSON.
std::optional<value> parse(std::string_view text, std::string& error);

// A parsed value written back compactly as JSON.
std::string write(const value& v, int indent = 0);

}  // namespace screen_runtime::json
