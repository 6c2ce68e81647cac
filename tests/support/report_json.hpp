// SPDX-License-Identifier: GPL-2.0-or-later
// The reports read back for checks: parsed by nlohmann-json, then held as a
// plain tree whose fields a failed check can name (`field(report, "end").text`).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarnelo::testing::report_json {

struct value {
    enum class kind { null, boolean, number, string, array, object } type = kind::null;
    bool truth = false;
    double numeric = 0;
    std::string text;
    std::vector<value> items;
    std::map<std::string, value, std::less<>> fields;

    const value* field(std::string_view name) const {
        const auto found = fields.find(name);
        return type == kind::object && found != fields.end() ? &found->second : nullptr;
    }
};

inline value from(const nlohmann::json& j) {
    value v;
    if (j.is_boolean()) {
        v.type = value::kind::boolean;
        v.truth = j.get<bool>();
    } else if (j.is_number()) {
        v.type = value::kind::number;
        v.numeric = j.get<double>();
    } else if (j.is_string()) {
        v.type = value::kind::string;
        v.text = j.get<std::string>();
    } else if (j.is_array()) {
        v.type = value::kind::array;
        for (const nlohmann::json& item : j)
            v.items.push_back(from(item));
    } else if (j.is_object()) {
        v.type = value::kind::object;
        for (const auto& [name, item] : j.items())
            v.fields.emplace(name, from(item));
    }
    return v;
}

// The whole text as one value; nullopt (and `error` says why) when it is not JSON.
inline std::optional<value> parse(std::string_view text, std::string& error) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        error = "not JSON";
        return std::nullopt;
    }
    return from(j);
}

// The text again, for a failure message.
inline std::string write(const value& v) {
    switch (v.type) {
    case value::kind::null: return "null";
    case value::kind::boolean: return v.truth ? "true" : "false";
    case value::kind::number: return nlohmann::json(v.numeric).dump();
    case value::kind::string: return nlohmann::json(v.text).dump();
    case value::kind::array: {
        std::string text = "[";
        for (const value& item : v.items)
            text += (text.size() > 1 ? ", " : "") + write(item);
        return text + "]";
    }
    case value::kind::object: break;
    }
    std::string text = "{";
    for (const auto& [name, item] : v.fields)
        text += (text.size() > 1 ? ", " : "") + nlohmann::json(name).dump() + ": " + write(item);
    return text + "}";
}

}  // namespace quarnelo::testing::report_json
