#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The runtime as a library for another CMake project: examples/hello_screen
# built against an installed runtime (find_package) and against the source
# tree (add_subdirectory), each run headless to its greeting.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD/build/ci-library
rm -rf "$root"

echo "--- install the runtime"
cmake -S . -B "$root/runtime" -DQUARNELO_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/runtime" -j "$(nproc)" >/dev/null
cmake --install "$root/runtime" --prefix "$root/prefix" >/dev/null

check() {
  local binary=$1 page version
  page=$("$binary" --headless </dev/null)
  grep -q "Hello, text screen!" <<<"$page" || { echo "$binary printed no greeting:" >&2; echo "$page" >&2; exit 1; }
  version=$("$binary" --version)
  [[ $version == "hello_screen 1.0"* ]] || { echo "$binary --version: $version" >&2; exit 1; }
  echo "$binary: greeting shown, --version names the example"
}

echo "--- find_package"
cmake -S examples/hello_screen -B "$root/installed" -DCMAKE_PREFIX_PATH="$root/prefix" >/dev/null
cmake --build "$root/installed" -j "$(nproc)" >/dev/null
check "$root/installed/hello_screen"

echo "--- add_subdirectory"
cmake -S examples/hello_screen -B "$root/subdirectory" -DQUARNELO_SOURCE_DIR="$PWD" >/dev/null
grep -q '^QUARNELO_TESTS:BOOL=OFF' "$root/subdirectory/CMakeCache.txt" ||
  { echo "the tests are not off in a subproject" >&2; exit 1; }
cmake --build "$root/subdirectory" -j "$(nproc)" >/dev/null
check "$root/subdirectory/hello_screen"
