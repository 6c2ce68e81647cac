// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "screen_runtime/runtime.hpp"

namespace screen_runtime::detail {
namespace {

constexpr int max_significant_digits = 16;

// A magnitude rounded to a fixed count of significant decimal digits:
// digits[0].digits[1..count) times ten to the power exponent.
struct rounded_decimal {
    char digits[max_significant_digits];
    int count = 0;
    int exponent = 0;
};

// What differs between the two precisions once the value is rounded.
struct number_layout {
    int max_plain_exponent;
    int max_fraction_digits;
    char exponent_letter;
};

constexpr number_layout single_layout{6, 7, 'E'};
constexpr number_layout double_layout{15, 16, 'D'};

// Longest text: sign, 16 digits, point, letter, exponent sign, 3 digits.
constexpr int max_text_length = 23;

// to_chars in scientific form rounds the exact binary value half-to-even, which
// is exactly the rounding wanted, so all that is left is to read the digits and
// exponent out of "[-]d[.ddd]e(+/-)dd[d]". Templated so our code never widens a
// float: on x87 builds widening is where stray precision creeps in.
template <typename Float>
rounded_decimal round_to_significant(Float value, int significant) {
    // Room for "-d." + 15 digits + "e-324" with margin; to_chars cannot fail.
    char buffer[40];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, significant - 1);
    char const* const end = result.ptr;
#else
    // A C++ library without floating-point to_chars (the WebAssembly one):
    // its C library's %e rounds the exact value half-to-even as well, and a
    // float widens to double exactly where there is no x87 unit.
    static_assert(sizeof(Float) <= sizeof(double));
    int const length = std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, static_cast<double>(value));
    char const* const end = buffer + length;
#endif
    char const* p = buffer;
    if (*p == '-') ++p;

    rounded_decimal rounded;
    rounded.digits[rounded.count++] = *p++;
    if (*p == '.') ++p;
    while (*p != 'e') rounded.digits[rounded.count++] = *p++;
    ++p;
    bool const negative_exponent = *p++ == '-';
    int magnitude = 0;
    for (; p != end; ++p) magnitude = magnitude * 10 + (*p - '0');
    rounded.exponent = negative_exponent ? -magnitude : magnitude;
    return rounded;
}

void drop_trailing_zeros(rounded_decimal& rounded) {
    while (rounded.count > 1 && rounded.digits[rounded.count - 1] == '0') --rounded.count;
}

// Integer digits (none at all below 1, so no leading zero), then the fraction if any.
char* write_plain(char* out, rounded_decimal const& rounded) {
    int const integer_digits = rounded.exponent + 1;
    for (int i = 0; i < integer_digits; ++i) {
        *out++ = i < rounded.count ? rounded.digits[i] : '0';
    }
    if (rounded.count - integer_digits > 0) {
        *out++ = '.';
        for (int i = integer_digits; i < 0; ++i) *out++ = '0';
        for (int i = integer_digits < 0 ? 0 : integer_digits; i < rounded.count; ++i) {
            *out++ = rounded.digits[i];
        }
    }
    return out;
}

char* write_exponent_form(char* out, rounded_decimal const& rounded, char letter) {
    *out++ = rounded.digits[0];
    if (rounded.count > 1) {
        *out++ = '.';
        for (int i = 1; i < rounded.count; ++i) *out++ = rounded.digits[i];
    }
    *out++ = letter;
    *out++ = rounded.exponent < 0 ? '-' : '+';
    int magnitude = rounded.exponent < 0 ? -rounded.exponent : rounded.exponent;
    if (magnitude >= 100) {
        *out++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
    }
    *out++ = static_cast<char>('0' + magnitude / 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
}

std::string compose(bool negative, rounded_decimal rounded, number_layout const& layout) {
    drop_trailing_zeros(rounded);
    char text[max_text_length];
    char* out = text;
    *out++ = negative ? '-' : ' ';
    int const fraction_digits = rounded.count - rounded.exponent - 1;
    if (rounded.exponent <= layout.max_plain_exponent &&
        fraction_digits <= layout.max_fraction_digits) {
        out = write_plain(out, rounded);
    } else {
        out = write_exponent_form(out, rounded, layout.exponent_letter);
    }
    return std::string(text, out);
}

// Infinities and NaN have no digits to round, but they keep the sign-character
// convention of every other number text so they line up in columns.
std::string non_finite_text(bool is_nan, bool negative) {
    if (is_nan) return " NAN";
    return negative ? "-INF" : " INF";
}

}  // namespace

std::string single_number_text(float value) {
    if (!std::isfinite(value)) return non_finite_text(std::isnan(value), std::signbit(value));
    if (value == 0.0f) return " 0";
    return compose(std::signbit(value), round_to_significant(value, 7), single_layout);
}

std::string double_number_text(double value) {
    if (!std::isfinite(value)) return non_finite_text(std::isnan(value), std::signbit(value));
    if (value == 0.0) return " 0";
    rounded_decimal rounded = round_to_significant(value, 16);
    // A trailing 9 at the 16th digit is nearly always binary noise of a short
    // decimal (2/18.2 would show ...099); 15 digits give the intended text.
    if (rounded.digits[max_significant_digits - 1] == '9') {
        rounded = round_to_significant(value, 15);
    }
    return compose(std::signbit(value), rounded, double_layout);
}

}  // namespace screen_runtime::detail

namespace screen_runtime {

Text single_text(float value) { return Text(detail::single_number_text(value)); }
Text double_text(double value) { return Text(detail::double_number_text(value)); }

}  // namespace screen_runtime
