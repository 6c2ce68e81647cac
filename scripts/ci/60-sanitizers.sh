#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole tree built by Clang (Debian's clang++) with warnings as errors,
# and the whole suite run on that build under AddressSanitizer with
# UndefinedBehaviorSanitizer; then the threaded tests under GCC's
# ThreadSanitizer. Any report fails the run: the builds use
# -fno-sanitize-recover=all and the runtimes halt on error. (The suite on
# GCC's build is the test command's; the Clang build's sweep is measured
# against GCC's with perf/run.sh.)
set -euo pipefail
cd "$(dirname "$0")/../.."
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

scripts/install-deps.sh clang
echo "--- asan (Clang)"
# Line tables are all a report's stack needs: a fifth less to compile.
cmake --preset asan -DCMAKE_CXX_FLAGS=-Werror -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG"
cmake --build --preset asan -j "$(nproc)"
# Two tests time series of whole benchmark runs (a minute of a core each
# here): their runs are the sweep the other whole runs check, and the series'
# own code is checked with short programs.
scripts/run-tests.sh asan -LE wayland \
  -E '^(measures\.a_run_on_a_core_shared_with_a_busy_loop_says_it_was_contended|run_reports\.runs_of_the_real_program_each_finish_with_a_result)$'
# A Wayland window pulls in the GL stack (SDL makes every Wayland window a GL
# one), which keeps its allocations to the end and unloads its drivers then,
# so that the leak report cannot even name where they were made: there,
# memory errors are checked and leaks are not.
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 scripts/run-tests.sh asan -L wayland

# The tsan preset runs the threads and gui labels: only their binaries (and
# the programs they start) are built.
echo "--- tsan"
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)" --target threads_tests window_tests
scripts/run-tests.sh tsan
