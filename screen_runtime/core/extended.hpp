// SPDX-License-Identifier: GPL-2.0-or-later
// Arithmetic at extended precision: a 64-bit significand, rounding to
// nearest-even after every operation. The clock's rounding, the progress
// quotient, the result difference and the counting loops' sums are formed so
// before they are stored as singles or doubles.
//
// Where long double is the x87 format, `extended` is long double itself and
// the unit does the work at the precision set_extended_precision gives it.
// Elsewhere (64-bit ARM has no such unit; its long double is a 113-bit quad,
// which would round differently) `soft_extended` forms every result exactly
// in integer arithmetic and rounds it once, as the x87 unit does.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace screen_runtime {

#if defined(__SIZEOF_INT128__)

// Finite values only, divisors never zero, and conversions to float and
// double within their normal range: the runtime's uses stay far inside.
class soft_extended {
public:
    constexpr soft_extended() = default;

    template <class T>
        requires std::is_arithmetic_v<T> && (!std::is_same_v<T, long double>)
    soft_extended(T value) {
        if constexpr (std::is_integral_v<T>) {
            bool negative = false;
            if constexpr (std::is_signed_v<T>)
                negative = value < 0;
            // Unsigned negation: exact even for the most negative value.
            const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
            *this = rounded(negative, magnitude, 0, false);
        } else {
            // A float or double has at most 53 bits: every one is exact here.
            const double d = static_cast<double>(value);
            if (d == 0) {
                negative_ = std::signbit(d);
                return;
            }
            int e = 0;
            const double fraction = std::frexp(std::fabs(d), &e);  // [0.5, 1)
            *this = rounded(d < 0, static_cast<std::uint64_t>(std::ldexp(fraction, 64)), e - 64, false);
        }
    }

    explicit operator double() const { return narrowed<double, DBL_MANT_DIG>(); }
    explicit operator float() const { return narrowed<float, FLT_MANT_DIG>(); }

    // value = (-1)^negative x significand x 2^exponent; the significand's top
    // bit is set unless the value is zero.
    std::uint64_t significand() const { return significand_; }
    int exponent() const { return exponent_; }
    bool negative() const { return negative_; }

    friend soft_extended operator+(const soft_extended& a, const soft_extended& b) { return sum(a, b, b.negative_); }
    friend soft_extended operator-(const soft_extended& a, const soft_extended& b) { return sum(a, b, !b.negative_); }

    friend soft_extended operator*(const soft_extended& a, const soft_extended& b) {
        const bool negative = a.negative_ != b.negative_;
        if (a.significand_ == 0 || b.significand_ == 0)
            return zero(negative);
        return rounded(negative, wide(a.significand_) * b.significand_, a.exponent_ + b.exponent_, false);
    }

    friend soft_extended operator/(const soft_extended& a, const soft_extended& b) {
        const bool negative = a.negative_ != b.negative_;
        if (a.significand_ == 0)
            return zero(negative);
        // 2^127 / 2^64 or more: the first quotient has 64 or 65 bits; two more
        // by long division, and the remainder is the sticky rest.
        wide quotient = (wide(a.significand_) << 64) / b.significand_;
        wide remainder = (wide(a.significand_) << 64) % b.significand_;
        for (int bit = 0; bit < 2; ++bit) {
            remainder <<= 1;
            quotient <<= 1;
            if (remainder >= b.significand_) {
                remainder -= b.significand_;
                quotient |= 1;
            }
        }
        return rounded(negative, quotient, a.exponent_ - b.exponent_ - 66, remainder != 0);
    }

    // The nearest whole number, halves to even (the x87 unit's frndint).
    friend soft_extended nearest_integer(const soft_extended& x) {
        if (x.significand_ == 0 || x.exponent_ >= 0)
            return x;
        if (x.exponent_ < -64)  // below one half
            return zero(x.negative_);
        const int shift = -x.exponent_;
        const wide whole = wide(x.significand_) >> shift;
        const wide rest = wide(x.significand_) - (whole << shift);
        const wide half = wide(1) << (shift - 1);
        const bool up = rest > half || (rest == half && (whole & 1) != 0);
        const wide result = whole + (up ? 1 : 0);
        if (result == 0)
            return zero(x.negative_);
        return rounded(x.negative_, result, 0, false);
    }

private:
    using wide = unsigned __int128;

    static soft_extended zero(bool negative) {
        soft_extended z;
        z.negative_ = negative;
        return z;
    }

    static int bit_length(wide value) {
        const auto high = static_cast<std::uint64_t>(value >> 64);
        return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
    }

    // The value (magnitude + a non-zero fraction below its last bit when
    // sticky) x 2^exponent, rounded once to 64 bits, to nearest-even. Callers
    // pass at least two bits below the 64 kept whenever sticky may be set.
    static soft_extended rounded(bool negative, wide magnitude, int exponent, bool sticky) {
        if (magnitude == 0)
            return zero(negative);
        soft_extended r;
        r.negative_ = negative;
        const int length = bit_length(magnitude);
        if (length <= 64) {
            r.significand_ = static_cast<std::uint64_t>(magnitude << (64 - length));
            r.exponent_ = exponent - (64 - length);
            return r;
        }
        const int shift = length - 64;
        wide kept = magnitude >> shift;
        const wide rest = magnitude - (kept << shift);
        const wide half = wide(1) << (shift - 1);
        if (rest > half || (rest == half && (sticky || (kept & 1) != 0)))
            ++kept;
        r.exponent_ = exponent + shift;
        if (kept >> 64) {  // rounded up to the next power of two
            kept >>= 1;
            ++r.exponent_;
        }
        r.significand_ = static_cast<std::uint64_t>(kept);
        return r;
    }

    // a + b with b's sign taken as b_negative.
    static soft_extended sum(soft_extended a, soft_extended b, bool b_negative) {
        b.negative_ = b_negative;
        if (b.significand_ == 0)
            return a.significand_ != 0 ? a : zero(a.negative_ && b.negative_);
        if (a.significand_ == 0)
            return b;
        if (a.exponent_ < b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ < b.significand_))
            std::swap(a, b);
        // 62 bits below the larger operand's last: a one-bit cancellation can
        // only come with a shift of at most one, which loses nothing.
        constexpr int guard = 62;
        const wide larger = wide(a.significand_) << guard;
        const wide smaller_full = wide(b.significand_) << guard;
        const int distance = a.exponent_ - b.exponent_;
        wide smaller = 0;
        bool sticky = true;
        if (distance < 128) {
            smaller = smaller_full >> distance;
            sticky = (smaller << distance) != smaller_full;
        }
        const int exponent = a.exponent_ - guard;
        if (a.negative_ == b.negative_)
            return rounded(a.negative_, larger + smaller, exponent, sticky);
        // The dropped fraction of the smaller one makes the difference one
        // less, plus a fraction: that fraction is the sticky rest.
        const wide difference = larger - smaller - (sticky ? 1 : 0);
        if (difference == 0 && !sticky)
            return zero(false);  // x - x is +0 when rounding to nearest
        return rounded(a.negative_, difference, exponent, sticky);
    }

    template <class T, int digits>
    T narrowed() const {
        if (significand_ == 0)
            return negative_ ? -T(0) : T(0);
        constexpr int shift = 64 - digits;
        std::uint64_t kept = significand_ >> shift;
        const std::uint64_t rest = significand_ - (kept << shift);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (kept & 1) != 0))
            ++kept;  // may reach 2^digits, still exact in T
        const T magnitude = std::ldexp(static_cast<T>(kept), exponent_ + shift);
        return negative_ ? -magnitude : magnitude;
    }

    std::uint64_t significand_ = 0;
    int exponent_ = 0;
    bool negative_ = false;
};

#endif

#if LDBL_MANT_DIG == 64
using extended = long double;
inline extended nearest_integer(extended x) { return std::nearbyint(x); }
#elif defined(__SIZEOF_INT128__)
using extended = soft_extended;
#else
#error "Extended precision needs the x87 long double or 128-bit integers"
#endif

// The driver's values formed at extended precision, each stored once.
// A quotient of singles, stored as a single (the progress value).
inline float extended_quotient(float dividend, float divisor) {
    return static_cast<float>(extended(dividend) / divisor);
}
// A difference of doubles, stored as a double (the result value).
inline double extended_difference(double minuend, double subtrahend) {
    return static_cast<double>(extended(minuend) - subtrahend);
}
// A single plus a double step, stored as a double (a counting loop's sum).
inline double extended_sum(float addend, double step) { return static_cast<double>(extended(addend) + step); }

}  // namespace screen_runtime
