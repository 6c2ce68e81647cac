// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/benchmark.hpp"
#include "bench/reporting.hpp"
#include "screen_runtime/reports/program.hpp"

namespace {

// The fields are filled by position, and neighbouring literals with no comma between them join
// into one string, so a dropped comma would merge two fields and shift those after it.
const screen_runtime::program_identity quarnelo_identity{
    "quarnelo",
    QUARNELO_VERSION,
    "Measures how fast an emulated PC colour text screen can be written and read\n"
    "through its video memory: every byte value 0-255 into rows 5 to 23, each read\n"
    "back, 10000 times over; then shows the elapsed seconds and waits for a key.\n",
    "Copyright (C) 2026 The Quarnelo developers.",
    "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n",
    QUARNELO_BUG_REPORT,
};

}  // namespace

int main(int argc, char** argv) {
    // benchmark_reporting() is evaluated before run_program is entered, so driver_inspection is
    // set before statement 1. Otherwise publish() would copy nothing and the reported result would
    // be 0 - 0.
    return screen_runtime::reports::run_program(argc, argv, [] { quarnelo::run_benchmark(); }, quarnelo_identity,
                                       quarnelo::benchmark_reporting());
}
