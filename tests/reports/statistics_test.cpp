// SPDX-License-Identifier: GPL-2.0-or-later
// The comparison's statistics against values worked out by hand or printed
// by standard tools, and its verdicts on the series a user would compare.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "screen_runtime/reports/comparison.hpp"
#include "screen_runtime/reports/statistics.hpp"

namespace {

using namespace screen_runtime;

TEST(statistics, medians_of_odd_and_even_sets) {
    EXPECT_EQ(statistics::median({3, 1, 2}), 2);
    EXPECT_EQ(statistics::median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(statistics::median({7}), 7);
}

TEST(statistics, mann_whitney_p_values_match_the_exact_distribution_and_the_approximation) {
    const struct {
        std::vector<double> a, b;
        double u, p;
        bool exact;
    } cases[] = {
        // Wholly apart: 2 of the C(10,5) = 252 arrangements are as extreme.
        {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, 0, 2.0 / 252, true},
        {{6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}, 25, 2.0 / 252, true},
        // Three against three can never reach 0.05: 2 of 20.
        {{1, 2, 3}, {4, 5, 6}, 0, 0.1, true},
        // One against one says nothing.
        {{1}, {2}, 0, 1, true},
        // Interleaved: U = 10 of 25, near the middle.
        {{1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}, 10, 0.6904761904761905, true},
        // Ties, as on a coarse clock: still exact, over every split of the midranks.
        {{1, 1, 2, 2}, {2, 3, 3, 4}, 1, 0.08571428571428572, true},
        {{5, 5, 5}, {5, 5, 5}, 4.5, 1, true},
    };
    for (const auto& c : cases) {
        const statistics::rank_test test = statistics::mann_whitney_u(c.a, c.b);
        EXPECT_EQ(test.u, c.u) << c.a.front() << " vs " << c.b.front();
        EXPECT_NEAR(test.p, c.p, 1e-12) << c.a.front() << " vs " << c.b.front();
        EXPECT_EQ(test.exact, c.exact);
    }
    // Beyond 20 values, the normal approximation with the tie and continuity
    // corrections (as R's wilcox.test(exact = FALSE, correct = TRUE)).
    const struct {
        std::vector<double> a, b;
        double u, p;
        bool exact;
    } large[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, 0, 8.151536127743262e-05, false},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 60.5, 1, false},
    };
    for (const auto& c : large) {
        const statistics::rank_test test = statistics::mann_whitney_u(c.a, c.b);
        EXPECT_EQ(test.u, c.u) << c.a.front() << " vs " << c.b.front();
        EXPECT_NEAR(test.p, c.p, 1e-9) << c.a.front() << " vs " << c.b.front();
        EXPECT_EQ(test.exact, c.exact);
    }
}

TEST(statistics, the_bootstrap_interval_is_reproducible_and_holds_the_change) {
    const std::vector<double> old_runs{4.34, 4.29, 4.40, 4.35, 4.45};
    const std::vector<double> new_runs{6.51, 6.44, 6.60, 6.53, 6.68};
    const statistics::median_change a = statistics::change_of_medians(old_runs, new_runs);
    const statistics::median_change b = statistics::change_of_medians(old_runs, new_runs);
    EXPECT_EQ(a.confidence.low, b.confidence.low);
    EXPECT_EQ(a.confidence.high, b.confidence.high);
    EXPECT_NEAR(a.change, 6.53 / 4.35 - 1, 1e-12);
    EXPECT_LT(a.confidence.low, a.change);
    EXPECT_GT(a.confidence.high, a.change);
    EXPECT_GT(a.confidence.low, 0.4);
    // Another seed draws other resamples, but an interval about as wide.
    const statistics::median_change c = statistics::change_of_medians(old_runs, new_runs, 7);
    EXPECT_NEAR(c.confidence.low, a.confidence.low, 0.03);
}

TEST(statistics, verdicts_need_significance_and_an_interval_on_one_side) {
    const struct {
        double change, low, high, p;
        statistics::verdict expected;
    } cases[] = {
        {0.5, 0.45, 0.55, 0.008, statistics::verdict::slower},
        {-0.2, -0.25, -0.15, 0.008, statistics::verdict::faster},
        {0.5, 0.45, 0.55, 0.1, statistics::verdict::no_difference},   // not significant
        {0.01, -0.01, 0.03, 0.03, statistics::verdict::no_difference}, // interval holds 0
    };
    for (const auto& c : cases) {
        const statistics::median_change change{c.change, {c.low, c.high}};
        EXPECT_EQ(statistics::judge(change, statistics::rank_test{0, c.p, true}), c.expected) << c.change;
    }
}

TEST(comparison, two_series_of_one_build_show_no_difference) {
    // Five runs each on the program's 1/18.2 s clock grid, as one build gives.
    const std::vector<double> first{4.3406, 4.3956, 4.2857, 4.3406, 4.4505};
    const std::vector<double> second{4.3956, 4.2857, 4.3406, 4.4505, 4.3406};
    const comparison::outcome result = comparison::compare_values(first, second, 5.0);
    EXPECT_NE(result.text.find("Verdict: no difference the data can show"), std::string::npos) << result.text;
    EXPECT_FALSE(result.slower_beyond_limit);
}

TEST(comparison, results_half_as_large_again_are_slower_and_fail_the_limit) {
    const std::vector<double> old_runs{4.3406, 4.3956, 4.2857, 4.3406, 4.4505};
    std::vector<double> new_runs;
    for (const double v : old_runs)
        new_runs.push_back(v * 1.5);
    const comparison::outcome limited = comparison::compare_values(old_runs, new_runs, 5.0);
    EXPECT_NE(limited.text.find("Verdict: NEW is slower, 1.5 times"), std::string::npos) << limited.text;
    EXPECT_NE(limited.text.find("p = 0.007937"), std::string::npos) << limited.text;
    EXPECT_TRUE(limited.slower_beyond_limit);
    // Beyond the limit only when the change exceeds it.
    EXPECT_FALSE(comparison::compare_values(old_runs, new_runs, 60.0).slower_beyond_limit);
    EXPECT_FALSE(comparison::compare_values(old_runs, new_runs, std::nullopt).slower_beyond_limit);
    // And the other way round, faster, never a failure.
    const comparison::outcome faster = comparison::compare_values(new_runs, old_runs, 5.0);
    EXPECT_NE(faster.text.find("Verdict: NEW is faster"), std::string::npos) << faster.text;
    EXPECT_FALSE(faster.slower_beyond_limit);
}

TEST(comparison, reports_of_other_versions_programs_or_front_ends_are_refused) {
    using nlohmann::json;
    const json base = {{"schema_version", 2}, {"program", "quarnelo"}, {"front_end", "headless"}};
    EXPECT_EQ(comparison::why_not_comparable(base, base), "");
    const struct {
        const char* field;
        json value;
        const char* message;
    } cases[] = {
        {"schema_version", 1, "different schema versions (2 and 1)"},
        {"schema_version", nullptr, "different schema versions (2 and none)"},
        {"program", "hello_screen", "different programs (quarnelo and hello_screen)"},
        {"front_end", "window", "different front ends (headless and window)"},
    };
    for (const auto& c : cases) {
        json other = base;
        other[c.field] = c.value;
        EXPECT_NE(comparison::why_not_comparable(base, other).find(c.message), std::string::npos)
            << comparison::why_not_comparable(base, other);
    }
}

TEST(comparison, measured_values_are_the_counted_runs_that_ended_well) {
    using nlohmann::json;
    const json series = json::parse(R"({"runs": [
        {"run": 1, "warmup": true, "result_seconds": 6.37, "failure": null},
        {"run": 2, "warmup": false, "result_seconds": 4.78, "failure": null},
        {"run": 3, "warmup": false, "result_seconds": null, "failure": "it ended as 'closed'"},
        {"run": 4, "warmup": false, "result_seconds": 4.73, "failure": null}]})");
    std::string error;
    EXPECT_EQ(comparison::measured_values(series, error), (std::vector<double>{4.78, 4.73}));
    // A single run, and a program without a result of its own: its wall time.
    EXPECT_EQ(comparison::measured_values(json{{"result_seconds", 4.3}}, error), std::vector<double>{4.3});
    EXPECT_EQ(comparison::measured_values(json{{"result_seconds", nullptr}, {"wall_seconds", 1.25}}, error),
              std::vector<double>{1.25});
    // A series that names its measure is read by it alone.
    const json by_wall = json::parse(R"({"measure": "wall_seconds", "runs": [
        {"run": 1, "warmup": false, "result_seconds": null, "wall_seconds": 0.8, "failure": null},
        {"run": 2, "warmup": false, "result_seconds": 3.0, "wall_seconds": 0.9, "failure": null}]})");
    EXPECT_EQ(comparison::measured_values(by_wall, error), (std::vector<double>{0.8, 0.9}));
    EXPECT_TRUE(comparison::measured_values(json{{"result_seconds", nullptr}}, error).empty());
    EXPECT_EQ(error, "it holds no measured run");
}

}  // namespace
