// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/reports/json.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen_runtime/core/cp437.hpp"

namespace screen_runtime::json {
namespace {

// The length of the well-formed UTF-8 sequence at `s`, or 0.
std::size_t utf8_length(std::string_view s) {
    // Reads the first byte at once, so the view must not be empty; quoted calls this only while
    // bytes remain.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The lead byte fixes the length. 80 to BF are continuation bytes, C0 and C1 could only begin
    // overlong forms, and F5 upwards would pass U+10FFFF, so all of these give 0.
    const unsigned char lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the text counts as malformed. This check also makes the
    // later reads of byte(1) valid, since the leads tested there need three or four bytes.
    if (length == 0 || length > s.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
        return 0;
    return length;
}

std::string pad(int indent) { return std::string(static_cast<std::size_t>(indent) * 2, ' '); }

// A recursive descent parser that walks the text once with a single position shared by all its
// methods. It keeps a view and a reference, so the text and the error string must outlive it, and
// the error must be empty at the start.
class parser {
public:
    parser(std::string_view text, std::string& error) : text_(text), error_(error) {}

    std::optional<value> document() {
        std::optional<value> v = parse_value(0);
        skip_space();
        // Only space may follow the value, so "1 2" is refused. After an earlier failure this test
        // is skipped.
        if (v && at_ < text_.size())
            return fail("text after the value");
        return v;
    }

private:
    // The first failure wins: outer levels may call this again while unwinding, but the innermost
    // message and its byte offset, counted from 0, stay. The returned nullopt converts to whatever
    // optional the caller returns.
    std::nullopt_t fail(const char* what) {
        if (error_.empty())
            error_ = std::string(what) + " at byte " + std::to_string(at_);
        return std::nullopt;
    }
    void skip_space() {
        // strchr also finds the terminator of its own list, so without the last test a NUL byte in
        // the text would pass as space.
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) && text_[at_] != '\0')
            ++at_;
    }
    // Moves on only when the whole word matches. substr throws for a start beyond the end, so at_
    // must never pass the text's size.
    bool take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    std::optional<value> parse_value(int depth) {
        // The limit bounds the recursion, and so the stack, on deeply nested input. The outermost
        // value is at depth 0, and depths up to 64 are read.
        if (depth > 64)
            return fail("nesting too deep");
        skip_space();
        if (at_ >= text_.size())
            return fail("a value missing");
        value v;
        const char c = text_[at_];
        // Only the prefix is matched here; in "nullx" the leftover x is refused by whoever reads
        // on, as text after the value or a missing comma.
        if (take("null"))
            return v;
        if (take("true") || take("false")) {
            v.type = value::kind::boolean;
            // c was read before take moved the position, so it still holds the word's first
            // letter.
            v.truth = c == 't';
            return v;
        }
        if (c == '"') {
            v.type = value::kind::string;
            if (!parse_string(v.text))
                return std::nullopt;
            return v;
        }
        if (c == '[') {
            ++at_;
            v.type = value::kind::array;
            skip_space();
            // The empty array is settled before the loop, because the loop demands a value each
            // time round. That also refuses a trailing comma: "[1,]" ends with "a value expected".
            if (take("]"))
                return v;
            for (;;) {
                std::optional<value> item = parse_value(depth + 1);
                if (!item)
                    return std::nullopt;
                v.items.push_back(std::move(*item));
                skip_space();
                if (take("]"))
                    return v;
                if (!take(","))
                    return fail("',' or ']' expected");
            }
        }
        if (c == '{') {
            ++at_;
            v.type = value::kind::object;
            skip_space();
            if (take("}"))
                return v;
            for (;;) {
                skip_space();
                std::string name;
                if (at_ >= text_.size() || text_[at_] != '"' || !parse_string(name))
                    return fail("a field name expected");
                skip_space();
                if (!take(":"))
                    return fail("':' expected");
                std::optional<value> field = parse_value(depth + 1);
                if (!field)
                    return std::nullopt;
                // A repeated name keeps its last value: {"a":1,"a":2} gives 2.
                v.fields.insert_or_assign(std::move(name), std::move(*field));
                skip_space();
                if (take("}"))
                    return v;
                if (!take(","))
                    return fail("',' or '}' expected");
            }
        }
        // Whatever matched nothing above ends up here, so a stray character is reported as "a
        // value expected".
        return parse_number(v);
    }

    // The extent of the number is settled by hand before strtod sees it, since strtod alone would
    // also take forms such as "inf" or hexadecimal. Digits are required before the point, after it
    // and in an exponent, so "1." and "2e" fail.
    std::optional<value> parse_number(value& v) {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
                ++at_;
            return at_ > from;
        };
        take("-");
        if (!digits())
            return fail("a value expected");
        if (take(".") && !digits())
            return fail("digits expected after '.'");
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (!take("+"))
                take("-");
            if (!digits())
                return fail("digits expected in the exponent");
        }
        v.type = value::kind::number;
        // strtod needs a terminated string, which a view does not promise, hence the copy of just
        // the matched characters.
        v.numeric = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return v;
    }

    // Expects the position to be on the opening quote and leaves it after the closing one. A false
    // return always follows a call to fail, so callers only pass it on.
    bool parse_string(std::string& out) {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            // Without the cast, bytes of 0x80 and above would be negative where char is signed,
            // and UTF-8 text would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return (fail("a control character in a string"), false);
            if (c != '\\') {
                out += c;
                ++at_;
                continue;
            }
            ++at_;
            // A backslash as the last byte leaves the loop and is reported as a string not ended.
            if (at_ >= text_.size())
                break;
            const char escape = text_[at_++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::optional<unsigned> unit = hex4();
                if (!unit)
                    return false;
                char32_t code = *unit;
                if (code >= 0xD800 && code <= 0xDBFF && take("\\u")) {
                    const std::optional<unsigned> low = hex4();
                    if (!low)
                        return false;
                    code = *low >= 0xDC00 && *low <= 0xDFFF ? 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00)
                                                           : 0xFFFD;
                }
                append_utf8(out, code);
                break;
            }
            default: return (fail("an unknown escape"), false);
            }
        }
        return (fail("a string not ended"), false);
    }

    // Starts just after the u. Each digit shifts the earlier ones up by four bits, so "00e9" gives
    // 0xE9; both letter cases are accepted.
    std::optional<unsigned> hex4() {
        if (at_ + 4 > text_.size())
            return fail("four hex digits expected");
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            unit <<= 4;
            if (h >= '0' && h <= '9')
                unit |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                unit |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                unit |= static_cast<unsigned>(h - 'A' + 10);
            else
                return fail("four hex digits expected");
        }
        return unit;
    }

    std::string_view text_;
    std::string& error_;
    std::size_t at_ = 0;
};

}  // namespace

std::string quoted(std::string_view utf8) {
    std::string out = "\"";
    while (!utf8.empty()) {
        const unsigned char c = static_cast<unsigned char>(utf8.front());
        const std::size_t length = utf8_length(utf8);
        // A bad byte becomes U+FFFD and only that byte is skipped, so good text after it survives:
        // C3 28 gives the replacement character and then "(".
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            utf8.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            const char* named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\b' ? "\\b"
                                : c == '\f' ? "\\f" : nullptr;
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += named ? named : escaped;
        } else {
            out.append(utf8.substr(0, length));
        }
        utf8.remove_prefix(length);
    }
    return out + "\"";
}

std::string number(double value) {
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(value))
        return "null";
    char text[40];
    // The shortest of 15-17 significant digits that reads back exactly.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        // 0.1 already reads back at 15 digits and stays "0.1", while 0.1 + 0.2 needs 17. Seventeen
        // digits are enough for any double, so the last try needs no check after the loop.
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

// The JSON text goes in unchanged, so the caller must pass a complete value, with any inner lines
// already indented. Names are quoted here but not checked for repeats.
object_writer& object_writer::raw(std::string_view name, std::string_view json_text) {
    if (!fields_.empty())
        fields_ += ",\n";
    fields_ += pad(indent_ + 1) + quoted(name) + ": ";
    fields_ += json_text;
    return *this;
}
object_writer& object_writer::text(std::string_view name, std::string_view utf8) { return raw(name, quoted(utf8)); }
object_writer& object_writer::text_or_null(std::string_view name, const std::optional<std::string>& utf8) {
    return raw(name, utf8 ? quoted(*utf8) : "null");
}
// The qualifier is needed: inside the class, plain number means this member and not the free
// function.
object_writer& object_writer::number(std::string_view name, double value) { return raw(name, json::number(value)); }
object_writer& object_writer::number_or_null(std::string_view name, const std::optional<double>& value) {
    return raw(name, value ? json::number(*value) : "null");
}
// Written without passing through double, which would lose digits beyond 2^53.
object_writer& object_writer::integer(std::string_view name, long long value) {
    return raw(name, std::to_string(value));
}
object_writer& object_writer::boolean(std::string_view name, bool value) { return raw(name, value ? "true" : "false"); }

// indent_ is the level of the closing brace, with the fields one level deeper. The opening brace
// gets no padding, since it follows a field name or starts the output.
std::string object_writer::finish() const {
    if (fields_.empty())
        return "{}";
    return "{\n" + fields_ + "\n" + pad(indent_) + "}";
}

// A null pointer means either no such field or not an object at all. Otherwise it points into this
// value and is good only while that field stays in place.
const value* value::field(std::string_view name) const {
    if (type != kind::object)
        return nullptr;
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
}

std::optional<value> parse(std::string_view text, std::string& error) {
    // fail writes only into an empty string, so an old message left here would hide the new one.
    // Afterwards the error is empty exactly when a value came back.
    error.clear();
    return parser(text, error).document();
}

// Arrays stay on one line while objects take a line per field, so {"a":[1,2]} has its array beside
// the name. The indent grows by one per level and shows only where an object breaks lines.
std::string write(const value& v, int indent) {
    switch (v.type) {
    case value::kind::null: return "null";
    case value::kind::boolean: return v.truth ? "true" : "false";
    case value::kind::number: return number(v.numeric);
    case value::kind::string: return quoted(v.text);
    case value::kind::array: {
        std::string out = "[";
        for (std::size_t i = 0; i < v.items.size(); ++i)
            out += (i ? ", " : "") + write(v.items[i], indent + 1);
        return out + "]";
    }
    case value::kind::object: {
        object_writer out(indent);
        for (const auto& [name, field] : v.fields)
            out.raw(name, write(field, indent + 1));
        return out.finish();
    }
    }
    return "null";
}

}  // namespace screen_runtime::json
