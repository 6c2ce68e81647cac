#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The runtime as a library for another project: examples/hello_screen built
# against an installed runtime (find_package, and pkg-config) and against the
# source tree (add_subdirectory), each run headless to its greeting and as a
# series of two runs, both measured. The installed headers are the public
# ones alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh pkg-config
root=$PWD/build/ci-library
rm -rf "$root"

echo "--- install the runtime"
# The build the test command made (made here if it is missing): what it
# installs is what a user of that build installs, and CI compiles it once.
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
cmake --install build/default --prefix "$root/prefix" >/dev/null

check() {
  local binary=$1 page version
  page=$("$binary" --headless </dev/null)
  grep -q "Hello, text screen!" <<<"$page" || { echo "$binary printed no greeting:" >&2; echo "$page" >&2; exit 1; }
  version=$("$binary" --version)
  [[ $version == "hello_screen 1.0"* ]] || { echo "$binary --version: $version" >&2; exit 1; }
  # A program that shows no result of its own: each run measured by its time.
  local series
  series=$("$binary" --runs 2 --json </dev/null 2>/dev/null) || { echo "$binary --runs 2 --json failed" >&2; exit 1; }
  [[ $series == *'"runs_measured": 2'* && $series == *'"measure": "wall_seconds"'* ]] ||
    { echo "$binary --runs 2 --json did not measure both runs:" >&2; echo "$series" >&2; exit 1; }
  echo "$binary: greeting shown, --version names the example, --runs 2 measured both"
}

echo "--- the installed headers"
headers=$(cd "$root/prefix/include" && find . -name '*.hpp' | sort)
echo "$headers"
expected=$(printf '%s\n' ./screen_runtime/core/extended.hpp ./screen_runtime/core/run_end.hpp \
  ./screen_runtime/core/text_page.hpp ./screen_runtime/program.hpp ./screen_runtime/program_identity.hpp \
  ./screen_runtime/reports/program.hpp ./screen_runtime/runtime.hpp)
[[ $headers == "$expected" ]] || { echo "the installed headers are not the public ones" >&2; exit 1; }

echo "--- find_package"
cmake -S examples/hello_screen -B "$root/installed" -DCMAKE_PREFIX_PATH="$root/prefix" >/dev/null
cmake --build "$root/installed" -j "$(nproc)" >/dev/null
check "$root/installed/hello_screen"

echo "--- pkg-config"
PKG_CONFIG_PATH=$(find "$root/prefix" -type d -name pkgconfig | head -n1)
export PKG_CONFIG_PATH
# shellcheck disable=SC2046 # the flags are words
g++ -O2 -o "$root/pkg-config-hello_screen" examples/hello_screen/hello_screen.cpp \
  $(pkg-config --cflags --libs screen_runtime)
check "$root/pkg-config-hello_screen"

echo "--- add_subdirectory"
cmake -S examples/hello_screen -B "$root/subdirectory" -DQUARNELO_SOURCE_DIR="$PWD" >/dev/null
grep -q '^QUARNELO_TESTS:BOOL=OFF' "$root/subdirectory/CMakeCache.txt" ||
  { echo "the tests are not off in a subproject" >&2; exit 1; }
cmake --build "$root/subdirectory" -j "$(nproc)" >/dev/null
check "$root/subdirectory/hello_screen"
