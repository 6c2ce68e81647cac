// SPDX-License-Identifier: GPL-2.0-or-later
// The tables and the summary a report exports: only counted runs that ended
// well, the summary in the same columns, and the digits the clock resolves.
#include <gtest/gtest.h>

#include "screen_runtime/reports/exports.hpp"

namespace {

using namespace screen_runtime;
using nlohmann::json;

// A series of a warm-up run, two counted runs and a failed one.
json series() {
    // Run 1 is a warm-up and run 4 has no result, so only runs 2 and 3 count. The statistics
    // belong to those two: the mean of 4.78 and 4.73 is 4.755, and the sample deviation is 0.05 /
    // √2 = 0.03536.
    return json::parse(R"({
      "schema_version": 2, "program": "quarnelo", "front_end": "headless",
      "result_resolution_seconds": 0.054945054945054944,
      "runs": [
        {"run": 1, "warmup": true, "end": "key", "result_seconds": 6.37, "failure": null,
         "machine": {"wall_seconds": 6.5, "user_seconds": 6.4, "system_seconds": 0.02, "share": 1.0}},
        {"run": 2, "warmup": false, "end": "key", "result_seconds": 4.78, "failure": null,
         "machine": {"wall_seconds": 4.9, "user_seconds": 4.75, "system_seconds": 0.01, "share": 0.99}},
        {"run": 3, "warmup": false, "end": "key", "result_seconds": 4.73, "failure": null,
         "machine": {"wall_seconds": 4.85, "user_seconds": 4.7, "system_seconds": 0.03, "share": 0.98}},
        {"run": 4, "warmup": false, "end": "closed", "result_seconds": null, "failure": "it ended as 'closed'"}],
      "mean": 4.755, "standard_deviation": 0.035355339059327, "median": 4.755, "min": 4.73, "max": 4.78})");
}

// A tick of 1 / 18.2 s is about 0.055 s and gives two decimals, as 0.01 does; whole seconds give
// none. A resolution of zero gives three.
TEST(exports, decimals_follow_the_clock) {
    EXPECT_EQ(exports::decimals_for(1 / 18.2), 2);
    EXPECT_EQ(exports::decimals_for(0.01), 2);
    EXPECT_EQ(exports::decimals_for(0.001), 3);
    EXPECT_EQ(exports::decimals_for(1e-6), 6);
    EXPECT_EQ(exports::decimals_for(1), 0);
    EXPECT_EQ(exports::decimals_for(0), 3);
}

// The CSV keeps values unrounded. Means of the machine columns are not stored in the series, so
// they have to come from the counted runs: (4.9 + 4.85) / 2 = 4.875. The other summary rows leave
// those columns empty but keep their commas.
TEST(exports, csv_holds_the_counted_runs_then_the_summary) {
    EXPECT_EQ(exports::csv_of(series()),
              "run,result_seconds,wall_seconds,user_seconds,system_seconds,share,end\n"
              "2,4.78,4.9,4.75,0.01,0.99,key\n"
              "3,4.73,4.85,4.7,0.03,0.98,key\n"
              "mean,4.755,4.875,4.725,0.02,0.985,\n"
              "standard_deviation,0.035355339059327,,,,,\n"
              "median,4.755,,,,,\n"
              "min,4.73,,,,,\n"
              "max,4.78,,,,,\n");
    // One run alone: its line, no summary.
    EXPECT_EQ(exports::csv_of(json{{"end", "key"}, {"result_seconds", 4.3}}),
              "run,result_seconds,wall_seconds,user_seconds,system_seconds,share,end\n1,4.3,,,,,key\n");
}

// Only the result column follows the clock's two decimals, so the deviation 0.0354 shows as 0.04.
// The machine columns have three decimals whatever the resolution, which is why 4.9 reads 4.900.
TEST(exports, markdown_rounds_to_the_clock) {
    EXPECT_EQ(exports::markdown_of(series()),
              "| Run | Result [s] | Wall [s] | User [s] | System [s] | Share of a core |\n"
              "|:---|---:|---:|---:|---:|---:|\n"
              "| 2 | 4.78 | 4.900 | 4.750 | 0.010 | 0.990 |\n"
              "| 3 | 4.73 | 4.850 | 4.700 | 0.030 | 0.980 |\n"
              "| **mean** | 4.75 | 4.875 | 4.725 | 0.020 | 0.985 |\n"
              "| **σ** | 0.04 |  |  |  |  |\n"
              "| **median** | 4.75 |  |  |  |  |\n"
              "| **min** | 4.73 |  |  |  |  |\n"
              "| **max** | 4.78 |  |  |  |  |\n");
}

// The run count covers the two counted runs, not all four entries, and the User and System figures
// are their means.
TEST(exports, the_summary_reads_as_people_know_it) {
    EXPECT_EQ(exports::summary_lines(series()),
              "  Time (mean ± σ):     4.75 s ± 0.04 s    [User: 4.725 s, System: 0.020 s]\n"
              "  Median:              4.75 s\n"
              "  Range (min … max):   4.73 s … 4.78 s    2 runs\n");
    // A null mean, as in a series without a usable result, must give an empty text and not a block
    // of blank figures.
    EXPECT_EQ(exports::summary_lines(json{{"mean", nullptr}}), "");
}

}  // namespace
