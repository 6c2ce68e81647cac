#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The tree built by Clang (Debian's default clang++) with warnings as errors,
# and the whole test suite run on that build. No speed is asserted: the
# Clang build's sweep is measured against GCC's with perf/run.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh clang
cmake --preset clang -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build --preset clang -j "${QUARNELO_JOBS:-$(nproc)}"
scripts/run-tests.sh clang
