// SPDX-License-Identifier: GPL-2.0-or-later
// Whether two sets of timings differ: the relative change of their medians
// with a bootstrap confidence interval, and the Mann-Whitney U test's
// two-sided p-value. Reproducible: the bootstrap's generator is seeded, and
// its draws are the standard's mt19937_64 words, the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace screen_runtime::statistics {

double median(std::vector<double> values);  // of at least one value

struct interval {
    double low = 0, high = 0;
};

// new median / old median - 1, and the central `level` interval of the same
// over `resamples` bootstrap resamples (each set drawn with replacement from
// itself). Both sets hold at least one value and the old median is positive.
struct median_change {
    double change = 0;
    interval confidence;
};
median_change change_of_medians(const std::vector<double>& old_values, const std::vector<double>& new_values,
                                std::uint64_t seed = 1, int resamples = 10000, double level = 0.95);

// U of the first set (the number of pairs in which its value is the larger,
// ties counting a half) and the two-sided p-value: exact, from every way of
// splitting the (mid)ranks into two such sets, for at most exact_limit values
// in all (ties included: results on a coarse clock often tie); otherwise the
// normal approximation with the tie correction and a continuity correction.
constexpr std::size_t exact_limit = 20;
struct rank_test {
    double u = 0;
    double p = 1;
    bool exact = false;
};
rank_test mann_whitney_u(const std::vector<double>& first, const std::vector<double>& second);

enum class verdict { faster, slower, no_difference };

// Smaller is faster. A difference is shown when p < alpha and the interval
// lies wholly on one side of no change.
verdict judge(const median_change& change, const rank_test& test, double alpha = 0.05);

}  // namespace screen_runtime::statistics
