// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

namespace {

using screen_runtime::detail::double_number_text;
using screen_runtime::detail::single_number_text;

template <typename Float>
struct text_case {
    Float value;
    char const* text;  // text of value; the negated value must give it with a '-'
};

float below(float value) { return std::nextafter(value, 0.0f); }
float above(float value) { return std::nextafter(value, std::numeric_limits<float>::infinity()); }
double below(double value) { return std::nextafter(value, 0.0); }
double above(double value) { return std::nextafter(value, std::numeric_limits<double>::infinity()); }

// Every positive case is also checked negated, so the sign handling is covered
// by the whole table rather than a few hand-picked negatives.
template <typename Float, typename Format>
void check_table(std::vector<text_case<Float>> const& cases, Format format) {
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "value " << c.value << " expected '" << c.text << "'");
        ASSERT_EQ(c.text[0], ' ') << "table entries are positive";
        EXPECT_EQ(format(c.value), c.text);
        EXPECT_EQ(format(-c.value), "-" + std::string(c.text + 1));
    }
}

TEST(single_number_text, table) {
    using F = std::numeric_limits<float>;
    std::vector<text_case<float>> const cases = {
        // Worked examples.
        {1e-08f, " 1E-08"},
        {12345678.0f, " 1.234568E+07"},
        {0.0000001f, " .0000001"},
        {0.5f, " .5"},
        {45.0f, " 45"},
        {0.1f, " .1"},
        {1.0f / 3.0f, " .3333333"},
        {2.0f / 3.0f, " .6666667"},
        // Exponent at most 6 is plain, 7 is exponent form, on both sides.
        {1000000.0f, " 1000000"},
        {9999999.0f, " 9999999"},
        {above(9999999.0f), " 1E+07"},
        {10000000.0f, " 1E+07"},
        {10000001.0f, " 1E+07"},
        {100000000.0f, " 1E+08"},
        {123456.7f, " 123456.7"},
        {1234567.0f, " 1234567"},
        // At most 7 digits after the point is plain, 8 is exponent form.
        {0.1234567f, " .1234567"},
        {0.01234567f, " 1.234567E-02"},
        {0.0000012f, " .0000012"},
        {0.00000012f, " 1.2E-07"},
        {below(1e-7f), " 9.999999E-08"},
        {above(1e-7f), " .0000001"},
        {0.001f, " .001"},
        {1e-10f, " 1E-10"},
        // Exact ties in binary go to the even digit.
        {10000005.0f, " 1E+07"},
        {10000015.0f, " 1.000002E+07"},
        {12345675.0f, " 1.234568E+07"},
        {0.00048828125f, " 4.882812E-04"},  // 2^-11
        {0.00146484375f, " 1.464844E-03"},  // 3 * 2^-11
        {16777216.0f, " 1.677722E+07"},
        // Rounding that carries into a new digit.
        {9.9999996f, " 10"},
        {999999.97f, " 1000000"},
        {999999.94f, " 999999.9"},
        {below(1.0f), " .9999999"},
        {above(1.0f), " 1"},
        // Extremes and subnormals.
        {F::max(), " 3.402823E+38"},
        {F::min(), " 1.175494E-38"},
        {below(F::min()), " 1.175494E-38"},
        {F::denorm_min(), " 1.401298E-45"},
        {1e-38f, " 9.999999E-39"},
        {1.5e-40f, " 1.500006E-40"},
        {1e38f, " 1E+38"},
        {3.4e38f, " 3.4E+38"},
    };
    check_table(cases, single_number_text);
}

TEST(double_number_text, table) {
    using D = std::numeric_limits<double>;
    std::vector<text_case<double>> const cases = {
        // Worked examples.
        {45.0546875, " 45.0546875"},
        {600.0, " 600"},
        {1 / 18.2, " 5.494505494505494D-02"},
        {2 / 18.2, " .10989010989011"},
        {1e16, " 1D+16"},
        {0.1, " .1"},
        {0.1 + 0.2, " .3"},
        {1.0 / 3.0, " .3333333333333333"},
        {1.0 / 7.0, " .1428571428571428"},
        // A 16th digit of 9 falls back to 15 digits; its neighbours keep 16.
        {1.234567890123458, " 1.234567890123458"},
        {1.234567890123459, " 1.23456789012346"},
        {1.23456789012346, " 1.23456789012346"},
        {1.99999999999999, " 1.99999999999999"},
        {1.999999999999999, " 2"},
        {1.4821969375237396e-323, " 1.48219693752374D-323"},  // 3 * 2^-1074
        // The 15-digit fallback can carry into a new digit.
        {below(1.0), " 1"},
        {below(1e15), " 1000000000000000"},
        {above(1.0), " 1"},
        // Exponent at most 15 is plain, 16 is exponent form, on both sides.
        {1e15, " 1000000000000000"},
        {9007199254740992.0, " 9007199254740992"},
        {below(1e16), " 9999999999999998"},
        {above(1e16), " 1D+16"},
        {123456789012345.6, " 123456789012345.6"},
        {1234567890123456.7, " 1234567890123457"},
        // At most 16 digits after the point is plain, 17 is exponent form.
        {0.1234567890123456, " .1234567890123456"},
        {0.01234567890123456, " 1.234567890123456D-02"},
        {1e-16, " .0000000000000001"},
        {below(1e-16), " .0000000000000001"},
        {above(1e-16), " .0000000000000001"},
        {1e-17, " 1D-17"},
        {1.5e-16, " 1.5D-16"},
        {0.0000000000000012, " .0000000000000012"},
        {0.00000000000000012, " 1.2D-16"},
        // Exact binary ties go to the even digit (2^-23 and 3 * 2^-23).
        {1.1920928955078125e-07, " 1.192092895507812D-07"},
        {3.5762786865234375e-07, " 3.576278686523438D-07"},
        // Two- and three-digit exponents.
        {1e99, " 1D+99"},
        {1e-99, " 1D-99"},
        {1e100, " 1D+100"},
        {1e-100, " 1D-100"},
        {1e308, " 1D+308"},
        {1e-308, " 1D-308"},
        // Extremes and subnormals.
        {D::max(), " 1.797693134862316D+308"},
        {D::min(), " 2.225073858507201D-308"},
        {below(D::min()), " 2.225073858507201D-308"},
        {D::denorm_min(), " 4.940656458412465D-324"},
        {123e-320, " 1.230001128604075D-318"},
    };
    check_table(cases, double_number_text);
}

TEST(number_text, zeros_of_either_sign_are_blank_zero) {
    EXPECT_EQ(single_number_text(0.0f), " 0");
    EXPECT_EQ(single_number_text(-0.0f), " 0");
    EXPECT_EQ(double_number_text(0.0), " 0");
    EXPECT_EQ(double_number_text(-0.0), " 0");
}

TEST(number_text, non_finite_values_have_fixed_texts) {
    float const float_inf = std::numeric_limits<float>::infinity();
    float const float_nan = std::numeric_limits<float>::quiet_NaN();
    double const double_inf = std::numeric_limits<double>::infinity();
    double const double_nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(single_number_text(float_inf), " INF");
    EXPECT_EQ(single_number_text(-float_inf), "-INF");
    EXPECT_EQ(single_number_text(float_nan), " NAN");
    EXPECT_EQ(single_number_text(-float_nan), " NAN");
    EXPECT_EQ(single_number_text(std::numeric_limits<float>::signaling_NaN()), " NAN");
    EXPECT_EQ(double_number_text(double_inf), " INF");
    EXPECT_EQ(double_number_text(-double_inf), "-INF");
    EXPECT_EQ(double_number_text(double_nan), " NAN");
    EXPECT_EQ(double_number_text(-double_nan), " NAN");
    EXPECT_EQ(double_number_text(std::numeric_limits<double>::signaling_NaN()), " NAN");
}

// The benchmark prints pass/100 each pass; every quotient must read back as
// the short decimal it stands for, built here from the integer digits.
TEST(single_number_text, pass_percentages_read_as_two_decimal_places) {
    for (int pass = 1; pass <= 10000; ++pass) {
        std::string expected = " ";
        if (pass >= 100) expected += std::to_string(pass / 100);
        int const hundredths = pass % 100;
        if (hundredths != 0) {
            expected += '.';
            expected += static_cast<char>('0' + hundredths / 10);
            if (hundredths % 10 != 0) expected += static_cast<char>('0' + hundredths % 10);
        }
        float const quotient = static_cast<float>(pass) / 100.0f;
        ASSERT_EQ(single_number_text(quotient), expected) << "pass " << pass;
    }
}

TEST(single_number_text, pass_percentage_examples) {
    struct pass_case { int pass; char const* text; };
    for (auto const& c : {pass_case{1, " .01"}, pass_case{100, " 1"}, pass_case{1234, " 12.34"},
                          pass_case{10000, " 100"}, pass_case{1999, " 19.99"}, pass_case{2000, " 20"}}) {
        EXPECT_EQ(single_number_text(static_cast<float>(c.pass) / 100.0f), c.text) << "pass " << c.pass;
    }
}

}  // namespace
