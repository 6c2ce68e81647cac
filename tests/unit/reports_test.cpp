// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of the run reports that a wrong character or digit would spoil:
// JSON strings of screen text, numbers that read back exactly, the reader's
// refusals, the spread of a series, and how a series starts and names its
// runs on Windows: the command line's quoting and the exit codes in words.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/reports/json.hpp"
#include "screen_runtime/reports/repeated_runs.hpp"

namespace {

using namespace screen_runtime;

// The reports' text as nlohmann-json writes it: quotes, backslashes and
// controls escaped, screen text as UTF-8, bytes that are not UTF-8 as U+FFFD
// (never an exception in the middle of a report).
TEST(report_json, strings_are_escaped_and_screen_text_arrives_as_utf8) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"Result: 6.5", R"("Result: 6.5")"},
        {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
        {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string("\0", 1), R"("\u0000")"},
        {cp437_to_utf8("\xB0\xC9\xCD\xBB\xFF\x01"), "\"\u2591\u2554\u2550\u2557\u00a0\u263a\""},
        {"\xC3\x28 \xED\xA0\x80 \xF4\x90\x80\x80", "\"\uFFFD( \uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\uFFFD\""},
    };
    for (const auto& c : cases) {
        const std::string written = json::text_of(json::object(c.text));
        EXPECT_EQ(written, c.json) << c.text;
        const json::object back = json::parsed(written);
        ASSERT_FALSE(back.is_discarded()) << written;
        if (written.find("\uFFFD") == std::string::npos) {
            EXPECT_EQ(back.get<std::string>(), c.text);
        }
    }
}

TEST(report_json, numbers_read_back_as_the_same_double) {
    for (const double value : {6.265625, 0.1, 1.0 / 3, 7.25390625, 1e-300, 123456789.123456789, -0.0, 0.0}) {
        const std::string written = json::text_of(json::object(value));
        const json::object back = json::parsed(written);
        ASSERT_TRUE(back.is_number()) << written;
        EXPECT_EQ(back.get<double>(), value) << written;
    }
    EXPECT_EQ(json::text_of(json::object(std::nan(""))), "null");
    EXPECT_EQ(json::text_of(json::object(INFINITY)), "null");
}

TEST(report_json, the_reader_refuses_what_is_not_json_and_keeps_the_order_written) {
    for (const char* text : {"", "{", R"({"a": 1,})", R"({"a" 1})", "[1 2]", "01x", R"("\q")", "\"a\nb\"",
                             "{} {}", "nul", R"("\u12")", "-", "1."})
        EXPECT_TRUE(json::parsed(text).is_discarded()) << "accepted: " << text;
    const json::object v = json::parsed(R"( {"runs": [1, {"end": "closed"}], "x": null, "t": true} )");
    ASSERT_TRUE(v.is_object());
    EXPECT_EQ(v["runs"][1]["end"], "closed");
    EXPECT_TRUE(v["x"].is_null());
    EXPECT_TRUE(v["t"].get<bool>());
    json::object written = json::object::object();
    written["z"] = 1;
    written["a"] = 2;
    EXPECT_EQ(json::text_of(written, -1), R"({"z":1,"a":2})");
}

TEST(repeated_runs, the_spread_of_a_series) {
    EXPECT_FALSE(spread_of({}));
    const std::optional<spread> one = spread_of({6.5});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->mean, 6.5);
    EXPECT_EQ(one->median, 6.5);
    EXPECT_FALSE(one->standard_deviation);  // no spread from one sample
    const std::optional<spread> even = spread_of({8, 2, 4, 6});
    ASSERT_TRUE(even);
    EXPECT_EQ(even->median, 5);
    EXPECT_EQ(even->min, 2);
    EXPECT_EQ(even->max, 8);
    EXPECT_EQ(even->mean, 5);
    EXPECT_NEAR(*even->standard_deviation, std::sqrt(20.0 / 3), 1e-12);
    const std::optional<spread> odd = spread_of({16, 1.5, 8, 2.5, 4});
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->median, 4);
}

#ifdef _WIN32
std::wstring from_utf8(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
    return wide;
}
#endif

TEST(repeated_runs, arguments_are_quoted_as_a_windows_command_line_splits_them) {
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"--headless", "--headless"},
        {"", "\"\""},
        {"C:\\Temp\\qrn1A.tmp", "C:\\Temp\\qrn1A.tmp"},  // backslashes alone are plain
        {"\\", "\\"},
        {"C:\\My Temp\\qrn1A.tmp", "\"C:\\My Temp\\qrn1A.tmp\""},
        {"C:\\My Temp\\", "\"C:\\My Temp\\\\\""},  // the closing quote must not be escaped
        {"tab\there", "\"tab\there\""},
        {"line\nend", "\"line\nend\""},
        {"a\"b", "\"a\\\"b\""},
        {"\"", "\"\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},  // a backslash before a quote: both escaped
        {"a\\\\b c", "\"a\\\\b c\""},  // backslashes not before a quote stay as they are
        {"Zo\xc3\xab's folder", "\"Zo\xc3\xab's folder\""},
    };
    for (const auto& c : cases) {
        const std::string quoted = quoted_command_line_argument(c.argument);
        EXPECT_EQ(quoted, c.quoted) << "argument [" << c.argument << "]";
#ifdef _WIN32
        // And Windows reads it back as it was, after a program name.
        const std::wstring line = L"C:\\x.exe " + from_utf8(quoted);
        int count = 0;
        wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_TRUE(split) << "argument [" << c.argument << "]";
        EXPECT_EQ(count, 2) << "argument [" << c.argument << "]";
        if (count == 2) {
            EXPECT_TRUE(split[1] == from_utf8(c.argument)) << "argument [" << c.argument << "]";
        }
        LocalFree(split);
#endif
    }
}

TEST(repeated_runs, windows_exit_codes_in_words) {
    const struct {
        std::uint32_t code;
        const char* words;
    } cases[] = {
        {0xC0000005u, "it crashed: access violation (0xC0000005)"},
        {0xC0000094u, "it crashed: integer division by zero (0xC0000094)"},
        {0xC00000FDu, "it crashed: stack overflow (0xC00000FD)"},
        {0xC0000409u, "it crashed: ended at once by a security check or a fatal error (fail fast) (0xC0000409)"},
        {0xC0001234u, "it crashed with status 0xC0001234"},
        {3, "it ended with status 3 (an abort)"},
        {1, "it ended with status 1"},
        {259, "it ended with status 259"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe_windows_exit(c.code), c.words);
}

}  // namespace
