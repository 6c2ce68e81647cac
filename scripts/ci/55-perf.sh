#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# CI smoke run of the benchmarks: builds them and runs each micro benchmark
# briefly, so they keep compiling and running. After the Windows step: the
# Windows programs' loops are read from its builds. No speed is asserted here:
# CI machines are shared, and speed is judged with perf/run.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh libbenchmark-dev
build=${1:-build/ci-perf}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNELO_PERF=ON -DQUARNELO_TESTS=OFF \
  -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$build" -j "$(nproc)" --target quarnelo reference_loop bounds runtime_bench picture_bench window_result
"$build/bin/runtime_bench" --benchmark_min_time=0.01
"$build/bin/picture_bench" --benchmark_min_time=0.01
# The clock and one pass of each bounds loop, so the figures' tools keep working.
"$build/bin/bounds" --passes 1
# Each build's innermost sweep loop, as perf/run.sh --static prints it.
perf/run.sh --static --compilers gcc --build-dir "$build"
# The reference loop is the sweep's yardstick; it must at least build and
# start. Its full run takes seconds, so CI only checks that it exists.
test -x "$build/bin/reference_loop"
