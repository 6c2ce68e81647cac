#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One full headless run under valgrind's memcheck. It takes minutes (every
# byte of the sweep goes through the emulator), so it is not part of the
# default test run; CI runs it as a step of its own. Any error fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh valgrind
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quarnelo
# --no-origins (CI): the same errors found in half the time, without where an
# uninitialised value was made; a run by hand after a failure tells that.
origins=--track-origins=yes
[[ ${1:-} == --no-origins ]] && origins=--track-origins=no
log=build/default/memcheck.log
valgrind --tool=memcheck --error-exitcode=3 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$origins" --log-file="$log" build/default/bin/quarnelo --headless </dev/null >build/default/memcheck.page
echo "memcheck: $(grep -E 'ERROR SUMMARY' "$log")"
grep -E 'definitely lost|indirectly lost' "$log" || true
grep -q '^Result: ' <(sed -n 4p build/default/memcheck.page) || { echo "memcheck: the run did not finish" >&2; exit 1; }
sed -n 4p build/default/memcheck.page
