#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Result files whose names are outside the ANSI code page (wine's is 1252
# here): Cyrillic, CJK and emoji, each written under exactly its name; and
# one at a path longer than 260 characters.
#   unicode_run.sh QUARNELO.exe EMULATOR...
set -euo pipefail
program=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
mkdir rf
for name in "Дмитрий" "漢字" "😀"; do
  status=0
  "$@" "$program" --headless --result-file="rf/$name.json" </dev/null >/dev/null 2>err || status=$?
  if [[ $status -ne 0 || ! -s rf/$name.json ]] || ! grep -q '"result_seconds": [0-9]' "rf/$name.json"; then
    echo "FAIL: --result-file=rf/$name.json: status $status; in rf: $(ls rf | xargs); standard error: $(cat err)" >&2
    failures=$((failures + 1))
  fi
  rm -f "rf/$name.json"
done
# A path of over 260 characters (Windows' old MAX_PATH), in folders made
# here, named in both scripts.
long=rf/$(printf 'Дмитрий-%.0s' {1..9})/$(printf '漢字-%.0s' {1..30})/$(printf 'x%.0s' {1..100})
mkdir -p "$long"
path=$long/result-😀.json
((${#path} > 260)) || { echo "the long path has only ${#path} characters" >&2; exit 1; }
status=0
"$@" "$program" --headless --result-file="$path" </dev/null >/dev/null 2>err || status=$?
if [[ $status -ne 0 ]] || ! grep -q '"result_seconds": [0-9]' "$path" 2>/dev/null; then
  echo "FAIL: --result-file of ${#path} characters: status $status; standard error: $(cat err)" >&2
  failures=$((failures + 1))
fi
left=$(find "$long" -type f ! -name result-😀.json | xargs)
[[ -z $left ]] || { echo "FAIL: left beside the long path: $left" >&2; failures=$((failures + 1)); }
rm -rf "rf/$(printf 'Дмитрий-%.0s' {1..9})"

# Nothing else was made beside them (no name with '?' or mangled bytes).
left=$(ls rf | xargs)
[[ -z $left ]] || { echo "FAIL: other files were made: $left" >&2; failures=$((failures + 1)); }
((failures == 0)) && echo "result files named in Cyrillic, CJK and emoji, and one ${#path} characters long, written"
exit $((failures > 0))
