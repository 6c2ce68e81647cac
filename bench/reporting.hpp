// SPDX-License-Identifier: GPL-2.0-or-later
// Where the benchmark shows its progress and its result, for the reports the
// runtime makes around a run (--json, --result-file, --runs, the headless
// progress line). The driver's statements stay as they are: the result's
// value comes from the variables the driver publishes on its cold paths.
#pragma once

#include "screen_runtime/reports/program.hpp"

namespace quarnelo {

// The readers; the first call has the driver publish its variables.
screen_runtime::program_reporting benchmark_reporting();

}  // namespace quarnelo
