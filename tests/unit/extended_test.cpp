// SPDX-License-Identifier: GPL-2.0-or-later
// Values formed at extended precision: rounded once to a 64-bit significand,
// then once more where they are stored. The x87 unit and the software form
// must agree to the last bit.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "screen_runtime/core/extended.hpp"
#include "screen_runtime/runtime.hpp"

namespace {

using namespace screen_runtime;

// Cases whose stored value differs when formed at any other precision: the
// 64-bit rounding leaves a tie (or breaks one) that the second rounding meets.
TEST(extended, rounds_first_to_a_64_bit_significand) {
    set_extended_precision();
    const struct {
        const char* what;
        double got, expected;
    } cases[] = {
        // 1 + 2^-53 + 2^-78: to 64 bits drops 2^-78, leaving a tie that goes to
        // the even 1; rounded straight to double it would be 1 + 2^-52.
        {"sum to a tie", extended_sum(1.0f, 0x1p-53 + 0x1p-78), 1.0},
        {"sum past a tie", extended_sum(1.0f, 0x1p-53 + 0x1p-62), 1.0 + 0x1p-52},
        {"sum far below", extended_sum(1.0f, 0x1p-70), 1.0},
        {"sum of opposite signs", extended_sum(-1.0f, 0x1p-53 + 0x1p-78), -1.0 + 0x1p-53},
        // 1 - (2^-54 + 2^-80): the dropped 2^-80 would have tipped the tie down.
        {"difference to a tie", extended_difference(1.0, 0x1p-54 + 0x1p-80), 1.0},
        {"difference across zero", extended_difference(0.25, 0.75), -0.5},
        {"difference of far apart values", extended_difference(0x1p60, 1.0), 0x1p60},
        {"quotient", extended_quotient(1.0f, 3.0f), static_cast<double>(0x1.555556p-2f)},
        {"quotient exact", extended_quotient(1234.0f, 100.0f), static_cast<double>(12.34f)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    EXPECT_FALSE(std::signbit(extended_difference(0.25, 0.25))) << "x - x is +0";
    EXPECT_TRUE(std::signbit(extended_difference(-0.0, 0.0))) << "-0 - +0 is -0";
}

TEST(extended, nearest_integer_takes_halves_to_even) {
    const struct {
        std::int64_t dividend, divisor;
        double expected;
    } cases[] = {
        {1, 2, 0}, {3, 2, 2}, {5, 2, 2}, {7, 2, 4}, {-5, 2, -2}, {-7, 2, -4}, {1, 3, 0}, {2, 3, 1},
        {-1, 3, 0}, {86'399'999, 1, 86'399'999},
    };
    for (const auto& c : cases) {
        const extended rounded = nearest_integer(extended(c.dividend) / c.divisor);
        EXPECT_EQ(static_cast<double>(rounded), c.expected) << c.dividend << " / " << c.divisor;
    }
    // 2^61 + 1.5 needs 63 bits: only extended precision holds the half.
    const std::int64_t two_to_61 = std::int64_t{1} << 61;
    const extended rounded = nearest_integer(extended(2 * two_to_61 + 3) / 2);
    EXPECT_EQ(static_cast<double>(rounded - extended(two_to_61)), 2.0);
}

#if LDBL_MANT_DIG == 64 && defined(__SIZEOF_INT128__)

// Where both exist, the software form against the x87 unit, bit for bit.
struct decomposed {
    bool negative;
    std::uint64_t significand;
    int exponent;
    friend bool operator==(const decomposed&, const decomposed&) = default;
};

std::ostream& operator<<(std::ostream& out, const decomposed& d) {
    return out << (d.negative ? "-" : "+") << std::hex << d.significand << std::dec << "p" << d.exponent;
}

decomposed parts(long double value) {
    if (value == 0)
        return {std::signbit(value), 0, 0};
    int e = 0;
    const long double fraction = std::frexp(std::fabs(value), &e);
    return {std::signbit(value), static_cast<std::uint64_t>(std::ldexp(fraction, 64)), e - 64};
}

decomposed parts(const soft_extended& value) { return {value.negative(), value.significand(), value.exponent()}; }

// A double of random bits, its exponent within `spread` of 2^0.
double random_double(std::mt19937_64& random, int spread) {
    const double fraction = std::ldexp(static_cast<double>(random() >> 11), -53);  // [0, 1)
    const int exponent = static_cast<int>(random() % (2 * spread + 1)) - spread;
    const double value = std::ldexp(1 + fraction, exponent);
    return (random() & 1) ? -value : value;
}

TEST(soft_extended, agrees_with_the_x87_unit_bit_for_bit) {
    set_extended_precision();
    std::mt19937_64 random(15);
    int mismatches = 0;
    const auto expect_same = [&](const char* what, long double native, const soft_extended& soft, double a, double b) {
        if (parts(native) == parts(soft))
            return;
        if (++mismatches <= 10)
            ADD_FAILURE() << what << " of " << std::hexfloat << a << " and " << b << ": x87 " << parts(native)
                          << ", software " << parts(soft);
    };
    for (int i = 0; i < 200'000; ++i) {
        // Operands of 64 bits come from a product; spreads of 70 reach past
        // the 64 kept bits, so sums meet their rounding and sticky cases.
        const double a = random_double(random, i % 2 ? 70 : 3), b = random_double(random, 70),
                     c = random_double(random, i % 3 ? 20 : 2);
        const float f = static_cast<float>(random_double(random, 30));
        const long double wide = static_cast<long double>(a) * c;
        const soft_extended soft_wide = soft_extended(a) * c;
        expect_same("product", wide, soft_wide, a, c);
        expect_same("sum", wide + b, soft_wide + b, a, b);
        expect_same("difference", wide - b, soft_wide - b, a, b);
        expect_same("quotient", wide / b, soft_wide / b, a, b);
        expect_same("quotient of singles", static_cast<long double>(f) / c, soft_extended(f) / c, f, c);
        expect_same("nearest integer", std::nearbyint(wide * 0x1p20L), nearest_integer(soft_wide * 0x1p20), a, c);

        const long double narrow = static_cast<long double>(f) + b;
        const soft_extended soft_narrow = soft_extended(f) + b;
        if (static_cast<double>(narrow) != static_cast<double>(soft_narrow) &&
            ++mismatches <= 10)
            ADD_FAILURE() << "to double: " << std::hexfloat << f << " + " << b;
        // Within the single's normal range, as the software form promises.
        const long double quotient = std::fabs(wide / b);
        const bool normal = quotient >= FLT_MIN && quotient <= FLT_MAX;
        if (normal && static_cast<float>(wide / b) != static_cast<float>(soft_wide / b) && ++mismatches <= 10)
            ADD_FAILURE() << "to float: " << std::hexfloat << a << " * " << c << " / " << b;
    }
    // Whole numbers of 64 bits and the ties of halves.
    for (std::int64_t n : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, INT64_MAX, INT64_MIN,
                           std::int64_t{86'399'999}}) {
        expect_same("whole number", static_cast<long double>(n), soft_extended(n), static_cast<double>(n), 0);
        expect_same("half", std::nearbyint(static_cast<long double>(n) / 2), nearest_integer(soft_extended(n) / 2),
                    static_cast<double>(n), 2);
    }
    EXPECT_EQ(mismatches, 0);
}

#endif

}  // namespace
