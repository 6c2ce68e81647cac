// SPDX-License-Identifier: GPL-2.0-or-later
// Checks both number texts against an oracle built on exact decimal
// arithmetic: the binary value is expanded into its full decimal digits with a
// small big-integer routine and rounded half-to-even by hand, so it shares no
// code path (and no library conversion) with the implementation.
#include "screen_runtime/core/number_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using screen_runtime::detail::double_number_text;
using screen_runtime::detail::single_number_text;

// ---- Exact decimal expansion ---------------------------------------------

// Natural number in base 10^9, least significant limb first, no zero top limb.
using limbs = std::vector<std::uint32_t>;
// Each limb stays below 10^9, so it fits in 32 bits and prints as nine decimal digits, and a
// product of two limbs fits in 64 bits.
constexpr std::uint64_t limb_base = 1000000000;

// Multiplies in place, from the lowest limb up. The carry can exceed one limb for a large factor,
// hence the loop at the end; with the factors 2 and 5 used here it is at most 4.
void multiply_small(limbs& n, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : n) {
        std::uint64_t const product = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(product % limb_base);
        carry = product / limb_base;
    }
    // The limb 999999999 doubled becomes 999999998 with carry 1, which is appended as the new top
    // limb. A zero carry appends nothing, which keeps the top limb nonzero.
    for (; carry != 0; carry /= limb_base) n.push_back(static_cast<std::uint32_t>(carry % limb_base));
}

// n * m for m below 10^18, schoolbook.
limbs multiply(limbs const& n, std::uint64_t m) {
    // Both halves must be below the limb base, which is why m must be below 10^18. Mantissas here
    // stay below 2^53, about 9.0 * 10^15.
    std::uint64_t const factor[2] = {m % limb_base, m / limb_base};
    limbs product(n.size() + 3, 0);
    for (int j = 0; j < 2; ++j) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < n.size(); ++i) {
            // The largest sum is close to 10^18, well inside 64 bits. The product is 64-bit
            // because `factor` is, even though `n[i]` is only 32 bits wide.
            std::uint64_t const sum = product[i + j] + n[i] * factor[j] + carry;
            product[i + j] = static_cast<std::uint32_t>(sum % limb_base);
            carry = sum / limb_base;
        }
        // The last carry of this row goes in above the limbs just written and may ripple further
        // up; the spare zero limbs leave room for it.
        for (std::size_t k = n.size() + j; carry != 0; ++k) {
            std::uint64_t const sum = product[k] + carry;
            product[k] = static_cast<std::uint32_t>(sum % limb_base);
            carry = sum / limb_base;
        }
    }
    while (!product.empty() && product.back() == 0) product.pop_back();
    // Trimming restores the nonzero top limb that `exact_decimal` relies on. A product of zero
    // comes back as an empty vector.
    return product;
}

// Entry k holds base^k, so the table has highest + 1 entries, each made from a copy of the one
// before it.
std::vector<limbs> powers_of(std::uint32_t base, int highest) {
    std::vector<limbs> powers{limbs{1}};
    for (int k = 1; k <= highest; ++k) {
        powers.push_back(powers.back());
        multiply_small(powers.back(), base);
    }
    return powers;
}

// Leading decimal digits of a positive value and whether anything nonzero
// follows them; the value is 0.d1d2d3... * 10^(exponent + 1).
struct decimal_value {
    // Begins with a nonzero digit and is filled by whole limbs, so it can hold up to 28 digits, or
    // fewer than 20 when the number itself is shorter.
    std::string digits;
    bool more_nonzero = false;
    // The power of ten of the first digit: 1.5 has 0 and 0.05 has -2.
    int exponent = 0;
};

// mantissa * 2^q: for q >= 0 an integer; for q < 0 it equals
// mantissa * 5^-q / 10^-q, so the digits are those of mantissa * 5^-q.
decimal_value exact_decimal(std::uint64_t mantissa, int q) {
    // Both tables are built once, on the first call. The exponents needed run from -1074 (the
    // smallest double subnormal) to 971 (the largest double), so they fit; `at` throws if an
    // exponent ever falls outside.
    static std::vector<limbs> const powers_of_two = powers_of(2, 1024);
    static std::vector<limbs> const powers_of_five = powers_of(5, 1100);
    // For example 3 * 2^-1 becomes 3 * 5 = 15 with the point moved one place left, which is 1.5.
    // The mantissa must not be zero, or `n.back()` below would read an empty vector; `oracle_text`
    // answers zero before it gets here.
    limbs const n = multiply(q >= 0 ? powers_of_two.at(q) : powers_of_five.at(-q), mantissa);

    decimal_value exact;
    // The top limb is printed without padding, so the first digit is never a zero.
    exact.digits = std::to_string(n.back());
    int const total_digits = static_cast<int>(exact.digits.size() + 9 * (n.size() - 1));
    // A negative q means division by 10^-q, which lowers the exponent by that much. For 15 / 10
    // this gives 2 - 1 - 1 = 0.
    exact.exponent = total_digits - 1 + std::min(q, 0);
    // 20 digits are plenty to round at 16 and see the digit after it.
    std::size_t next = n.size() - 1;
    char limb_text[16];
    while (next > 0 && exact.digits.size() < 20) {
        --next;
        // Lower limbs need their leading zeros: a limb of 5 stands for 000000005, and dropping the
        // zeros would shift every digit after it.
        std::snprintf(limb_text, sizeof limb_text, "%09u", static_cast<unsigned>(n[next]));
        exact.digits += limb_text;
    }
    // `next` is now the number of low limbs not written into the digits. One nonzero limb among
    // them is enough to put the value above an apparent tie.
    exact.more_nonzero = std::any_of(n.begin(), n.begin() + static_cast<std::ptrdiff_t>(next),
                                     [](std::uint32_t limb) { return limb != 0; });
    return exact;
}

// Exactly `count` significant digits, d.ddd * 10^exponent.
struct rounded_digits {
    std::string digits;
    int exponent = 0;
};

// Works on decimal text alone. A value with fewer digits than asked for is padded with zeros, so 7
// at three digits becomes 700 with the same exponent.
rounded_digits round_half_even(decimal_value const& exact, std::size_t count) {
    rounded_digits rounded{exact.digits.substr(0, count), exact.exponent};
    rounded.digits.resize(count, '0');
    if (exact.digits.size() <= count) return rounded;  // nothing dropped (more_nonzero is then false)

    char const first_dropped = exact.digits[count];
    // A first dropped 5 is an exact tie only if nothing nonzero follows, either in the remaining
    // digits or in the limbs that were never written out.
    bool const beyond_half = exact.more_nonzero ||
        exact.digits.find_first_not_of('0', count + 1) != std::string::npos;
    bool const odd = (rounded.digits.back() - '0') % 2 == 1;
    // Stays down below the half, and on an exact tie after an even digit: 125 to two digits gives
    // 12, while 135 goes on to give 14.
    if (first_dropped < '5' || (first_dropped == '5' && !beyond_half && !odd)) return rounded;

    // Adding one turns trailing nines into zeros until a digit that can take the carry is found.
    std::size_t i = count;
    while (i > 0 && rounded.digits[i - 1] == '9') rounded.digits[--i] = '0';
    // All digits were nines: 9995 to three digits becomes 100, and the exponent rises from 3 to 4
    // to keep the value.
    if (i == 0) {
        rounded.digits = "1" + std::string(count - 1, '0');
        ++rounded.exponent;
    } else {
        ++rounded.digits[i - 1];
    }
    return rounded;
}

// ---- Oracle text ------------------------------------------------------------

struct binary_value {
    // Taken from the sign bit, so it is also set for negative zero and for NaNs with that bit.
    bool negative;
    bool infinite;
    bool nan;
    // Zero for zeros, and left at zero for infinities and NaNs, where the flags decide.
    std::uint64_t mantissa;  // value = mantissa * 2^exponent
    int exponent;
};

// Splits an IEEE 754 pattern with integer operations only, so the value reaches the oracle without
// any floating-point rounding.
template <typename bits_type>
binary_value decompose_bits(bits_type bits, int fraction_bits, int exponent_bits) {
    bits_type const fraction_mask = (bits_type{1} << fraction_bits) - 1;
    int const biased = static_cast<int>((bits >> fraction_bits) & ((bits_type{1} << exponent_bits) - 1));
    int const all_ones = (1 << exponent_bits) - 1;
    // Half of the all-ones exponent, rounded down: 255 gives 127 for float, 2047 gives 1023 for
    // double.
    int const bias = all_ones / 2;
    std::uint64_t const fraction = bits & fraction_mask;
    binary_value b{(bits >> (fraction_bits + exponent_bits)) != 0, false, false, 0, 0};
    if (biased == all_ones) {
        b.nan = fraction != 0;
        b.infinite = fraction == 0;
    } else if (biased == 0) {
        // Subnormals have no implied leading one and share the exponent of the smallest normal: 1
        // - 127 - 23 = -149 for float.
        b.mantissa = fraction;
        b.exponent = 1 - bias - fraction_bits;
    } else {
        // Normal values get the implied one back above the fraction. 1.0f becomes 2^23 with
        // exponent 127 - 127 - 23 = -23.
        b.mantissa = fraction | (std::uint64_t{1} << fraction_bits);
        b.exponent = biased - bias - fraction_bits;
    }
    return b;
}

binary_value decompose(float v) { return decompose_bits(std::bit_cast<std::uint32_t>(v), 23, 8); }
binary_value decompose(double v) { return decompose_bits(std::bit_cast<std::uint64_t>(v), 52, 11); }

// The limits in which the two number texts differ; `oracle_text` is otherwise the same for both.
struct text_rules {
    std::size_t digits;
    // A result whose last digit is 9 is rounded again to one digit fewer.
    bool shorten_trailing_nine;
    // The plain form allows one integer digit more than this, so 6 permits seven digits before the
    // point.
    std::size_t max_plain_exponent;
    std::size_t max_fraction_digits;
    char letter;
};

constexpr text_rules single_rules{7, false, 6, 7, 'E'};
constexpr text_rules double_rules{16, true, 15, 16, 'D'};

// Builds the expected text: special values first, then rounding, then the plain form if it fits
// and the exponent form if not. The first character is a minus or a space.
std::string oracle_text(binary_value const& b, text_rules const& rules) {
    if (b.nan) return " NAN";
    if (b.infinite) return b.negative ? "-INF" : " INF";
    // Tested before the sign is looked at, so negative zero also reads " 0".
    if (b.mantissa == 0) return " 0";

    decimal_value const exact = exact_decimal(b.mantissa, b.exponent);
    rounded_digits r = round_half_even(exact, rules.digits);
    // Takes the exact value again, not the rounded digits. The double just below 1 is
    // 0.99999999999999988...: sixteen digits end in 9, fifteen carry through to 1, and the text is
    // " 1".
    if (rules.shorten_trailing_nine && r.digits.back() == '9') r = round_half_even(exact, rules.digits - 1);
    // Trailing zeros carry no information in either form. The first digit is nonzero, so at least
    // one digit is left.
    std::string const digits = r.digits.substr(0, r.digits.find_last_not_of('0') + 1);
    std::string const sign = b.negative ? "-" : " ";

    // Lay the digits out around the point, then decide on the form.
    std::string integer;
    std::string fraction;
    if (r.exponent >= 0) {
        std::string padded = digits;
        // Fills up to the units place: digits 12 with exponent 5 become 120000.
        if (padded.size() < static_cast<std::size_t>(r.exponent) + 1) padded.resize(r.exponent + 1, '0');
        integer = padded.substr(0, r.exponent + 1);
        fraction = padded.substr(r.exponent + 1);
    } else {
        // Below one the integer part stays empty, so 0.05 reads " .05" with no zero before the
        // point.
        fraction = std::string(-r.exponent - 1, '0') + digits;
    }
    // With the single rules 0.01234567 needs eight places after the point, one too many, and
    // becomes " 1.234567E-02"; ten million has eight integer digits and becomes " 1E+07".
    if (integer.size() <= rules.max_plain_exponent + 1 && fraction.size() <= rules.max_fraction_digits) {
        return sign + integer + (fraction.empty() ? "" : "." + fraction);
    }
    std::string magnitude = std::to_string(std::abs(r.exponent));
    // The exponent has at least two digits; three-digit ones such as 308 are kept whole.
    if (magnitude.size() < 2) magnitude = "0" + magnitude;
    return sign + digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + rules.letter +
           (r.exponent < 0 ? "-" : "+") + magnitude;
}

// Checks the oracle's own expansion against known digits, covering negative, zero and positive
// binary exponents and the ends of both ranges.
TEST(number_text_oracle, expands_binary_values_exactly) {
    struct oracle_case {
        binary_value binary;
        char const* digits;
        bool more_nonzero;
        int exponent;
    };
    oracle_case const cases[] = {
        {decompose(0.1), "10000000000000000555", true, -1},  // ...5511151231257827...
        {decompose(0.1f), "100000001490116119384765625", false, -1},
        {decompose(1.0 / 1024 / 8192), "11920928955078125", false, -7},  // 2^-23
        {decompose(std::numeric_limits<double>::max()), "17976931348623157081", true, 308},
        {decompose(std::numeric_limits<double>::denorm_min()), "49406564584124654417", true, -324},
        {decompose(std::numeric_limits<float>::denorm_min()), "14012984643248170709", true, -45},
        {decompose(12345678.0f), "12345678", false, 7},
        {decompose(1e22), "10000000000000000000000", false, 22},
    };
    for (auto const& c : cases) {
        decimal_value const exact = exact_decimal(c.binary.mantissa, c.binary.exponent);
        // Compares only as many digits as the case lists, since the expansion may carry on to the
        // end of a limb.
        EXPECT_EQ(exact.digits.substr(0, std::string(c.digits).size()), c.digits);
        EXPECT_EQ(exact.more_nonzero, c.more_nonzero) << c.digits;
        EXPECT_EQ(exact.exponent, c.exponent) << c.digits;
    }
}

// Covers ties after even and odd digits, ties broken by a later digit or by `more_nonzero`, a
// carry through all nines, and padding.
TEST(number_text_oracle, rounds_half_to_even_by_hand) {
    struct oracle_case {
        decimal_value exact;
        std::size_t count;
        char const* digits;
        int exponent;
    };
    oracle_case const cases[] = {
        {{"125", false, 0}, 2, "12", 0},   {{"135", false, 0}, 2, "14", 0},
        {{"125", true, 0}, 2, "13", 0},    {{"1251", false, 0}, 2, "13", 0},
        {{"1249", true, 0}, 2, "12", 0},   {{"9995", false, 3}, 3, "100", 4},
        {{"7", false, -2}, 3, "700", -2},  {{"99949", false, 0}, 3, "999", 0},
    };
    for (auto const& c : cases) {
        rounded_digits const r = round_half_even(c.exact, c.count);
        EXPECT_EQ(r.digits, c.digits) << c.exact.digits;
        EXPECT_EQ(r.exponent, c.exponent) << c.exact.digits;
    }
}

// ---- test_values to check --------------------------------------------------------

template <typename Float>
using bits_of = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;

// Gathers the inputs for one type. Values are built from bit patterns so that exact neighbours and
// special values can be named; duplicates are harmless.
template <typename Float>
struct test_values {
    using bits_type = bits_of<Float>;
    static constexpr int fraction_bits = std::numeric_limits<Float>::digits - 1;
    // Read as integers, the positive finite patterns all lie below this one and the positive NaNs
    // above it.
    static constexpr bits_type positive_infinity = std::bit_cast<bits_type>(std::numeric_limits<Float>::infinity());

    std::vector<Float> list;

    void add_bits(bits_type bits) { list.push_back(std::bit_cast<Float>(bits)); }

    // The positive finite value and its neighbours up to `reach` units in the
    // last place away, with both signs.
    void add_with_neighbours(Float value, int reach) {
        // The two terms together have every bit but the sign set, so the centre is the magnitude
        // of the value.
        bits_type const centre = std::bit_cast<bits_type>(value) & (positive_infinity | (positive_infinity - 1));
        for (int step = -reach; step <= reach; ++step) {
            // Leaves out steps that would wrap below zero or reach infinity. Within those bounds,
            // adding one to the pattern gives the next larger value.
            if ((step < 0 && centre < bits_type(-step)) || centre + step >= positive_infinity) continue;
            bits_type const bits = centre + static_cast<bits_type>(step);
            add_bits(bits);
            add_bits(bits | (bits_type{1} << (sizeof(bits_type) * 8 - 1)));
        }
    }

    // Library parsing only chooses inputs here; the expected text is still worked out from the
    // bits of the result.
    void add_decimal(std::string const& text, int reach) {
        Float value;
        if constexpr (sizeof(Float) == 4) {
            // Parsed directly as float, because going through double would round twice and could
            // miss the intended neighbour.
            value = std::strtof(text.c_str(), nullptr);
        } else {
            value = std::strtod(text.c_str(), nullptr);
        }
        // Decimals that underflow to zero or overflow to infinity are dropped, so callers may pass
        // exponents beyond the range of the type.
        if (value != 0 && value <= std::numeric_limits<Float>::max()) add_with_neighbours(value, reach);
    }
};

// Bit patterns of every kind, including NaNs and infinities.
template <typename Float>
void add_random_patterns(test_values<Float>& values, std::mt19937_64& random, int count) {
    // For float the cast keeps the low 32 bits of each 64-bit draw.
    for (int i = 0; i < count; ++i) values.add_bits(static_cast<bits_of<Float>>(random()));
}

// Random patterns whose binary exponent keeps them near the plain form.
template <typename Float>
void add_random_near_one(test_values<Float>& values, std::mt19937_64& random, int count, int spread) {
    using bits_type = bits_of<Float>;
    int const bias = std::numeric_limits<Float>::max_exponent - 1;
    // A spread of 40 covers about 10^-12 to 10^12, one of 70 about 10^-21 to 10^21, so both sides
    // of each switch between forms are met.
    std::uniform_int_distribution<int> exponent(bias - spread, bias + spread);
    bits_type const fraction_mask = (bits_type{1} << test_values<Float>::fraction_bits) - 1;
    for (int i = 0; i < count; ++i) {
        // The sign bit stays clear, so these values are all positive and normal.
        bits_type const bits = (static_cast<bits_type>(random()) & fraction_mask) |
                          (static_cast<bits_type>(exponent(random)) << test_values<Float>::fraction_bits);
        values.add_bits(bits);
    }
}

// Decades and the decimal midpoints where roundings carry or a 16th digit
// turns into a 9, across the whole exponent range; each with its neighbours.
// A space marks the digit position the midpoint sits after.
template <typename Float>
void add_decade_boundaries(test_values<Float>& values) {
    char const* const mantissas[] = {
        "1", "9.9999995", "1.0000005", "9.9999985", "9.999999999999999 5", "9.99999999999999 5",
        "9.99999999999999 85", "1.000000000000000 5", "1.00000000000000 5", "1.5", "1.2345675",
    };
    // For float this is -37 - 8 = -45, the decade of its smallest subnormal.
    int const lowest = std::numeric_limits<Float>::min_exponent10 - 8;
    int const highest = std::numeric_limits<Float>::max_exponent10;
    for (int decade = lowest; decade <= highest; ++decade) {
        for (std::string mantissa : mantissas) {
            // The marking space has to go, or parsing would stop there and lose the last digit and
            // the exponent.
            mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), ' '), mantissa.end());
            values.add_decimal(mantissa + "e" + std::to_string(decade), 3);
        }
    }
}

// Random decimals of every length, often ending in a 5 so they sit on or next
// to a rounding midpoint, mostly at exponents where the form changes.
template <typename Float>
void add_random_decimals(test_values<Float>& values, std::mt19937_64& random, int count) {
    // One digit more than is needed to tell any two values apart: 10 for float, 18 for double,
    // before the optional 5.
    int const max_length = std::numeric_limits<Float>::max_digits10 + 1;
    std::uniform_int_distribution<int> length(1, max_length);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> near_exponent(-20, 20);
    std::uniform_int_distribution<int> any_exponent(std::numeric_limits<Float>::min_exponent10 - 7,
                                                    std::numeric_limits<Float>::max_exponent10);
    for (int i = 0; i < count; ++i) {
        // The first digit is 1 to 9, never 0, so the text really has the chosen length.
        std::string text(1, static_cast<char>('1' + digit(random) % 9));
        int const digits = length(random);
        for (int d = 1; d < digits; ++d) text += static_cast<char>('0' + digit(random));
        if (random() % 2 == 0) text += '5';
        // About a quarter of the decimals range over all exponents, the rest stay within 20 of
        // zero.
        int const exponent = random() % 4 == 0 ? any_exponent(random) : near_exponent(random);
        values.add_decimal(text + "e" + std::to_string(exponent), 2);
    }
}

// Walks along the edges where the representation changes, then samples the subnormals and adds
// every hundredth from 0.01 to 100.00 with both signs.
template <typename Float>
void add_extremes(test_values<Float>& values, std::mt19937_64& random) {
    using bits_type = bits_of<Float>;
    using float_limits = std::numeric_limits<Float>;
    bits_type const smallest_normal = std::bit_cast<bits_type>(float_limits::min());
    bits_type const largest = std::bit_cast<bits_type>(float_limits::max());
    for (bits_type k = 0; k < 1000; ++k) {
        values.add_bits(k);                    // smallest subnormals (and zero)
        values.add_bits(smallest_normal - k);  // largest subnormals
        values.add_bits(smallest_normal + k);
        values.add_bits(largest - k);
    }
    std::uniform_int_distribution<bits_type> subnormal(1, smallest_normal - 1);
    for (int i = 0; i < 20000; ++i) values.add_bits(subnormal(random));
    for (int pass = 1; pass <= 10000; ++pass) values.add_with_neighbours(static_cast<Float>(pass) / 100, 0);
}

// One generator feeds all the random parts in turn, so changing a count or the order changes the
// values drawn after it.
template <typename Float>
std::vector<Float> values_to_check(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    test_values<Float> values;
    add_random_patterns(values, random, 1000000);
    add_random_near_one(values, random, 150000, sizeof(Float) == 4 ? 40 : 70);
    add_decade_boundaries(values);
    add_random_decimals(values, random, 25000);
    add_extremes(values, random);
    return values.list;
}

// Compares every value but prints only the first 20 mismatches, so a broad failure stays readable
// while the final check still gives the full count.
template <typename Float, typename Format>
void check_against_oracle(std::vector<Float> const& values, Format format, text_rules const& rules) {
    std::size_t mismatches = 0;
    for (Float const value : values) {
        std::string const expected = oracle_text(decompose(value), rules);
        std::string const actual = format(value);
        if (actual == expected) continue;
        if (++mismatches <= 20) {
            // The bit pattern identifies the input exactly, including NaNs, which a printed number
            // would not.
            ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<bits_of<Float>>(value)
                          << ": got '" << actual << "', oracle '" << expected << "'";
        }
    }
    testing::Test::RecordProperty("values_checked", std::to_string(values.size()));
    EXPECT_EQ(mismatches, 0u) << "of " << values.size() << " values";
}

TEST(number_text_oracle, single_number_text_agrees_on_a_million_values) {
    std::vector<float> const values = values_to_check<float>(0x5157e9a1u);
    // Guards against a generator that has shrunk unnoticed; the random patterns alone supply the
    // million.
    ASSERT_GE(values.size(), 1000000u);
    check_against_oracle(values, single_number_text, single_rules);
}

TEST(number_text_oracle, double_number_text_agrees_on_a_million_values) {
    std::vector<double> const values = values_to_check<double>(0xd0b1e5eedu);
    ASSERT_GE(values.size(), 1000000u);
    check_against_oracle(values, double_number_text, double_rules);
}

}  // namespace
