// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/reports/statistics.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace screen_runtime::statistics {
namespace {

// One value drawn from `values`: a word of the generator reduced to an index
// (the bias of % is below 2^-50 for any set we see, and % is the same
// everywhere, which uniform_int_distribution is not).
double draw(const std::vector<double>& values, std::mt19937_64& generator) {
    return values[generator() % values.size()];
}

double resampled_median(const std::vector<double>& values, std::mt19937_64& generator,
                        std::vector<double>& scratch) {
    scratch.resize(values.size());
    for (double& v : scratch)
        v = draw(values, generator);
    return median(scratch);
}

// The value below which a share `q` of the sorted values lie, interpolated
// between neighbours.
double quantile(const std::vector<double>& sorted, double q) {
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}

// The midranks of the values (tied values share the mean of their ranks).
std::vector<double> midranks(const std::vector<double>& values) {
    std::vector<std::size_t> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j < order.size() && values[order[j]] == values[order[i]])
            ++j;
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
        for (std::size_t k = i; k < j; ++k)
            ranks[order[k]] = rank;
        i = j;
    }
    return ranks;
}

// The share of the ways to split the ranks into sets of n and the rest whose
// U lies at least as far from its middle as `u` does: every split counted,
// so ties are exact too. C(20, 10) = 184756 splits at most.
double exact_two_sided(const std::vector<double>& ranks, std::size_t n, double u) {
    const double middle = static_cast<double>(n * (ranks.size() - n)) / 2;
    const double offset = static_cast<double>(n * (n + 1)) / 2;
    const double distance = std::fabs(u - middle) - 1e-9;
    std::vector<bool> chosen(ranks.size(), false);
    std::fill(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(n), true);
    double as_far = 0, all = 0;
    do {
        double sum = 0;
        for (std::size_t i = 0; i < ranks.size(); ++i)
            sum += chosen[i] ? ranks[i] : 0;
        all += 1;
        as_far += std::fabs(sum - offset - middle) >= distance;
    } while (std::prev_permutation(chosen.begin(), chosen.end()));
    return as_far / all;
}

}  // namespace

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

median_change change_of_medians(const std::vector<double>& old_values, const std::vector<double>& new_values,
                                std::uint64_t seed, int resamples, double level) {
    median_change result;
    result.change = median(new_values) / median(old_values) - 1;
    std::mt19937_64 generator(seed);
    std::vector<double> changes, scratch;
    changes.reserve(static_cast<std::size_t>(resamples));
    for (int i = 0; i < resamples; ++i) {
        const double old_median = resampled_median(old_values, generator, scratch);
        const double new_median = resampled_median(new_values, generator, scratch);
        changes.push_back(new_median / old_median - 1);
    }
    std::sort(changes.begin(), changes.end());
    result.confidence = {quantile(changes, (1 - level) / 2), quantile(changes, (1 + level) / 2)};
    return result;
}

rank_test mann_whitney_u(const std::vector<double>& first, const std::vector<double>& second) {
    rank_test test;
    if (first.empty() || second.empty())
        return test;
    const auto n = static_cast<double>(first.size()), m = static_cast<double>(second.size());
    std::vector<double> all(first);
    all.insert(all.end(), second.begin(), second.end());
    const std::vector<double> ranks = midranks(all);
    double first_ranks = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        first_ranks += ranks[i];
    test.u = first_ranks - n * (n + 1) / 2;
    if (all.size() <= exact_limit) {
        test.exact = true;
        test.p = exact_two_sided(ranks, first.size(), test.u);
        return test;
    }
    // The tie correction: the sum of t^3 - t over each group of t equal values.
    std::sort(all.begin(), all.end());
    double tied = 0;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i])
            ++j;
        const auto t = static_cast<double>(j - i);
        tied += t * t * t - t;
        i = j;
    }
    const double total = n + m;
    const double variance = n * m / 12 * ((total + 1) - tied / (total * (total - 1)));
    if (variance <= 0)
        return test;  // every value the same: nothing to tell them apart
    const double z = std::max(0.0, std::fabs(test.u - n * m / 2) - 0.5) / std::sqrt(variance);
    test.p = std::min(1.0, std::erfc(z / std::sqrt(2.0)));
    return test;
}

verdict judge(const median_change& change, const rank_test& test, double alpha) {
    if (test.p >= alpha)
        return verdict::no_difference;
    if (change.confidence.low > 0 && change.change > 0)
        return verdict::slower;
    if (change.confidence.high < 0 && change.change < 0)
        return verdict::faster;
    return verdict::no_difference;
}

}  // namespace screen_runtime::statistics
