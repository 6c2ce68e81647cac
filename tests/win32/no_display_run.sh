#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A program on the runtime under wine with no X display and no option: the
# window cannot open, so the run falls back to headless and ends with status 0.
#
# Usage: no_display_run.sh SHORT_PROGRAM_EXE WINEPREFIX EMULATOR...
#
# The run gets a wine prefix of its own, so a wine server of its own: the
# first program of a server sets up the desktop for all of them, and one with
# no display would leave the window tests beside it without windows.
set -euo pipefail
usage="usage: no_display_run.sh SHORT_PROGRAM_EXE WINEPREFIX EMULATOR..."
exe=${1:?$usage}
prefix=$(realpath -m "${2:?$usage}")
shift 2
emulator=()
for word in "$@"; do
  [[ $word == WINEPREFIX=* ]] && word=WINEPREFIX=$prefix
  emulator+=("$word")
done
[[ ${#emulator[@]} -gt 0 ]] || { echo "$usage" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
# End of input answers the key wait.
env -u DISPLAY WINEPREFIX="$prefix" SHORT_PASSES=1 timeout 300 "${emulator[@]}" "$exe" </dev/null >"$work/out" 2>"$work/err" || status=$?
fail() {
  echo "no_display_run.sh: FAILED: $*" >&2
  echo "--- its standard error:" >&2
  cat "$work/err" >&2
  exit 1
}
[[ $status == 0 ]] || fail "status $status, not 0"
grep -q "running headless" "$work/err" || fail "no word of the fall-back to headless"
[[ $(head -1 "$work/out") == "Short run" ]] || fail "the page was not written: $(head -3 "$work/out")"
echo "no_display_run.sh: fell back to headless, status 0"
