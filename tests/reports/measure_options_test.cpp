// SPDX-License-Identifier: GPL-2.0-or-later
// The warm-up, export and comparison options: their values and the
// combinations that make no sense.
#include <gtest/gtest.h>

#include "screen_runtime/reports/measure_options.hpp"

namespace {

using namespace screen_runtime::measures;

// Checks the option parser and the combination check by the strings they return, where an empty
// string means accepted and the rest is the exact message for the user. take_option judges one
// name and value at a time and fills a measure_options; check_options then judges a filled struct
// together with a number of runs. The two are tested apart, the second on structs filled by hand,
// so neither test leans on the other.
TEST(measure_options, values_are_taken_or_refused_with_the_reason) {
    const struct {
        const char* name;
        const char* value;
        const char* error;  // "" when taken
    } cases[] = {
        {"warmup", "0", ""},
        {"warmup", "3", ""},
        {"warmup", "1000000", ""},
        {"warmup", "1000001", "invalid number of warm-up runs '1000001' (a whole number from 0 to 1000000)"},
        {"warmup", "-1", "invalid number of warm-up runs '-1' (a whole number from 0 to 1000000)"},
        {"warmup", "+1", "invalid number of warm-up runs '+1' (a whole number from 0 to 1000000)"},
        {"warmup", "2x", "invalid number of warm-up runs '2x' (a whole number from 0 to 1000000)"},
        {"warmup", "", "invalid number of warm-up runs '' (a whole number from 0 to 1000000)"},
        {"warmup", "99999999999999999999", "invalid number of warm-up runs '99999999999999999999' (a whole number from 0 to 1000000)"},
        {"fail-if-slower", "5", ""},
        {"fail-if-slower", "2.5", ""},
        {"fail-if-slower", "-5", "invalid percentage '-5' (a number, 0 or more, as in 5 or 2.5)"},
        {"fail-if-slower", "5%", "invalid percentage '5%' (a number, 0 or more, as in 5 or 2.5)"},
        {"fail-if-slower", "nan", "invalid percentage 'nan' (a number, 0 or more, as in 5 or 2.5)"},
        {"export-csv", "runs.csv", ""},
        {"export-markdown", "", "option '--export-markdown' needs a file name, not an empty one"},
        {"compare", "old.json", ""},
    };
    // Each case starts from fresh options, so a value taken earlier cannot affect a later one.
    for (const auto& c : cases) {
        measure_options options;
        EXPECT_EQ(take_option(c.name, c.value, options), c.error) << c.name << " " << c.value;
    }
}

// The second argument is the number of runs, and 0 stands for no '--runs': one warm-up run is
// refused with 0 and accepted with 5.
TEST(measure_options, combinations_that_cannot_work_are_said) {
    measure_options warm;
    warm.warmup = 1;
    EXPECT_EQ(check_options(warm, 0), "option '--warmup' needs '--runs'");
    EXPECT_EQ(check_options(warm, 5), "");
    measure_options limit;
    limit.fail_if_slower = 5;
    EXPECT_EQ(check_options(limit, 0), "option '--fail-if-slower' needs '--compare'");
    measure_options half;
    // One struct passes through three states, so the order counts: the old name alone is refused,
    // both names are accepted, and both with 3 runs are refused again.
    half.compare_old = "old.json";
    EXPECT_EQ(check_options(half, 0), "option '--compare' needs two reports: --compare OLD.json NEW.json");
    half.compare_new = "new.json";
    EXPECT_EQ(check_options(half, 0), "");
    EXPECT_EQ(check_options(half, 3), "option '--compare' runs nothing: it takes no '--runs' or exports");
}

}  // namespace
