#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The sweep in the browser against the native build: N pairs of the web
# page in headless Chromium (build/web) and the native headless run
# (build/default), alternating which goes first, each with the core's clock
# rate measured just before it (perf/bounds --clock). Prints each run's
# seconds and cycles per byte (its own report's result), then the medians
# and the browser's cost as a ratio.
#
#   perf/web.sh [--pairs N]          builds both if they are missing
set -euo pipefail
cd "$(dirname "$0")/.."

pairs=3
while (($#)); do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    *) echo "usage: $0 [--pairs N]" >&2; exit 2 ;;
  esac
done
bytes=7782400000  # 10000 passes x 256 values x 3040 offsets

export NODE_PATH=/usr/share/nodejs
[[ -x build/default/bin/quarnelo ]] || { cmake --preset default >/dev/null && cmake --build --preset default -j8 --target quarnelo; }
[[ -s build/web/bin/quarnelo.wasm ]] || { cmake --preset web >/dev/null && cmake --build --preset web -j8 --target quarnelo_page; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
g++ -O2 -std=c++20 -falign-loops=64 --param=align-loop-iterations=0 perf/bounds.cpp -o "$scratch/bounds"

clock_now() { "$scratch/bounds" --clock | awk '/^Clock:/ {print $2}'; }
cycles() { awk -v s="$1" -v g="$2" -v b="$bytes" 'BEGIN { printf "%.3f", s * g * 1e9 / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

native_run() {
  printf '  ' | build/default/bin/quarnelo --headless --json |
    /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["result_seconds"])'
}
web_run() { /usr/bin/python3 perf/web_run.py build/web/bin | awk '{print $1}'; }

for pair in $(seq "$pairs"); do
  order="native web"
  ((pair % 2 == 0)) && order="web native"
  for kind in $order; do
    ghz=$(clock_now)
    seconds=$("${kind}_run")
    cb=$(cycles "$seconds" "$ghz")
    echo "$cb" >>"$scratch/$kind"
    printf 'pair %d %-6s %8.3f s at %s GHz: %s cycles/byte\n' "$pair" "$kind" "$seconds" "$ghz" "$cb"
  done
done
native=$(median <"$scratch/native")
web=$(median <"$scratch/web")
printf 'median cycles per byte: native %s, web %s; the browser takes %s times as long\n' "$native" "$web" \
  "$(awk -v w="$web" -v n="$native" 'BEGIN { printf "%.2f", w / n }')"
echo "(browser: $(/usr/bin/python3 -c 'import sys; sys.path.insert(0, "tests/web"); import devtools, subprocess; print(subprocess.run([devtools.chromium_path(), "--version"], capture_output=True, text=True).stdout.strip())'))"
