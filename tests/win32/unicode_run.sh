#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Result files whose names are outside the ANSI code page (wine's is 1252
# here): Cyrillic, CJK and emoji, each written under exactly its name.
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
# Nothing else was made beside them (no name with '?' or mangled bytes).
left=$(ls rf | xargs)
[[ -z $left ]] || { echo "FAIL: other files were made: $left" >&2; failures=$((failures + 1)); }
((failures == 0)) && echo "result files named in Cyrillic, CJK and emoji written under their names"
exit $((failures > 0))
