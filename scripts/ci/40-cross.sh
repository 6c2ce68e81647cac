#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# CI for other processors: the Linux i686 build (doubles on the x87 unit, as
# in the 32-bit Windows build) and the aarch64 build (extended precision in
# software) with their tests, and the values both form at extended precision
# compared with this machine's x86-64 build: they must be identical.
# The i686 tests run natively where this machine runs 32-bit x86 programs,
# under qemu-i386 elsewhere; the aarch64 ones under qemu-aarch64.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh cmake g++ g++-i686-linux-gnu g++-aarch64-linux-gnu qemu-user googletest nlohmann-json3-dev
jobs=$(nproc)
started=$SECONDS

mkdir -p build
probe=build/i686-probe
printf 'int main(void) { return 0; }\n' | i686-linux-gnu-gcc -static -x c - -o "$probe"
# QUARNELO_I686_RUNNER=qemu-i386 takes the other machine kind's path here.
if [[ -n ${QUARNELO_I686_RUNNER:-} ]]; then
  i686_runner=$QUARNELO_I686_RUNNER
  echo "--- the i686 tests run under $i686_runner, as QUARNELO_I686_RUNNER says"
elif "$probe" 2>/dev/null; then
  i686_runner=env
  echo "--- this machine runs 32-bit x86 programs: the i686 tests run natively"
else
  i686_runner=qemu-i386
  echo "--- this machine does not run 32-bit x86 programs: the i686 tests run under qemu-i386"
fi

echo "--- build linux-i686 and linux-aarch64"
# The presets' -O2 without -g: the same code (debug information never
# changes it), in a fifth less time; nothing here reads the symbols.
no_debug_info=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
cmake --preset linux-i686 -DQUARNELO_I686_RUNNER="$i686_runner" "${no_debug_info[@]}" >/dev/null
cmake --preset linux-aarch64 "${no_debug_info[@]}" >/dev/null
cmake --build --preset linux-i686 -j "$jobs"
cmake --build --preset linux-aarch64 -j "$jobs"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target number_dump

# Every dump at once: each is one process, and qemu's are the slow ones.
echo "--- extended-precision values: x86-64, i686 (qemu-i386 and natively), aarch64 (qemu-aarch64)"
dumps=build/number-dumps
mkdir -p "$dumps"
declare -A runs=(
  [x86_64]="build/default/bin/number_dump"
  [i686-qemu]="qemu-i386 build/linux-i686/bin/number_dump"
  [aarch64-qemu]="qemu-aarch64 build/linux-aarch64/bin/number_dump"
)
"$probe" 2>/dev/null && runs[i686-native]="build/linux-i686/bin/number_dump"
declare -A pids=()
for name in "${!runs[@]}"; do
  ${runs[$name]} >"$dumps/$name.txt" 2>"$dumps/$name.err" &
  pids[$name]=$!
done

# The tests meanwhile; the dumps' own check against the expected file is
# the comparison below.
echo "--- linux-i686 tests ($i686_runner)"
ctest --preset linux-i686 --no-tests=error -LE numbers
# qemu's x87 is written in software: the number dump above runs under
# qemu-i386 on every machine, and where 32-bit programs do not run natively
# the whole i686 suite runs there too.
echo "--- linux-aarch64 tests (qemu-aarch64)"
# Under qemu a whole benchmark run costs a minute of a core: one (its final
# page) shows the program there; the others' runs, with keys and as JSON,
# check what the native builds check and add nothing of the processor's.
ctest --preset linux-aarch64 --no-tests=error -LE numbers \
  -E '^(run_reports\.headless_json_is_one_object_with_the_result_shown_and_the_page|benchmark_run\.full_run_with_keys_pressed_during_the_sweep)$'

failed=0
for name in "${!pids[@]}"; do
  if ! wait "${pids[$name]}"; then
    echo "number_dump ($name) failed:" >&2
    cat "$dumps/$name.err" >&2
    failed=1
  fi
done
((failed == 0)) || exit 1
for name in "${!runs[@]}"; do
  if ! diff -u --label x86_64 --label "$name" "$dumps/x86_64.txt" "$dumps/$name.txt"; then
    echo "the $name build forms other values than the x86-64 build" >&2
    failed=1
  fi
done
if ! diff -u --label expected --label x86_64 tests/numbers/expected.txt "$dumps/x86_64.txt"; then
  echo "the x86-64 build's values differ from tests/numbers/expected.txt" >&2
  failed=1
fi
((failed == 0)) || exit 1
grep -E ' count ' "$dumps/x86_64.txt"
echo "--- identical in ${!runs[*]}; cross step took $((SECONDS - started)) s"
