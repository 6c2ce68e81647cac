#!/usr/bin/env bash
# Runs the headless benchmark and the bare reference loop side by side,
# alternating which goes first, and prints each run's sweep time, the median
# ratio and each one's peak memory; then the micro benchmarks, briefly.
#
#   perf/run.sh [--pairs N] [--window] [--no-micro] [--build-dir DIR]
#
# --window also times the benchmark in its window under a private X server
# (needs the SDL2 front end, xvfb-run and xdotool).
set -euo pipefail
cd "$(dirname "$0")/.."

pairs=5
window=0
micro=1
build=build/perf
while (($#)); do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --window) window=1; shift ;;
    --no-micro) micro=0; shift ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "usage: $0 [--pairs N] [--window] [--no-micro] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done
((pairs >= 1)) || { echo "--pairs must be at least 1" >&2; exit 2; }

# Same flags for quarnelo and the reference: one build, one configuration.
# Extra configure options (e.g. -DQUARNELO_SDL2=OFF) may come in QUARNELO_PERF_CMAKE_ARGS.
# A fresh build directory gets no tests (they are not needed here); one that
# exists keeps its own choice.
fresh=()
[[ -f $build/CMakeCache.txt ]] || fresh=(-DQUARNELO_TESTS=OFF)
# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNELO_PERF=ON "${fresh[@]}" \
  ${QUARNELO_PERF_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target quarnelo reference_loop runtime_bench picture_bench >/dev/null

bin=$build/bin
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Prints "<seconds> <peak KiB>" for one run of each kind.
run_headless() {
  /usr/bin/time -f %M -o "$scratch/rss" "$bin/quarnelo" --headless </dev/null >"$scratch/out"
  local result
  result=$(awk '/^Result:/ {print $2; exit}' "$scratch/out")
  [[ -n $result ]] || { echo "no Result: line in the benchmark's output" >&2; exit 1; }
  echo "$result $(cat "$scratch/rss")"
}
run_reference() {
  /usr/bin/time -f %M -o "$scratch/rss" "$bin/reference_loop" >"$scratch/out"
  echo "$(awk '/^Loop:/ {print $2}' "$scratch/out") $(cat "$scratch/rss")"
}
# The window shows the result only on screen, so its sweep is timed from the
# outside: from the start until the result line appears in the window.
# Start-up (up to a second's wait for the clock, the window) is included:
# an upper bound.
run_window() {
  # The program's key wait polls at full speed, so the end of the sweep is
  # seen on the screen instead: columns 1-7 of row 4 change from "Progres"
  # to "Result:" exactly once, when the result line is printed.
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
    start=$(date +%s.%N)
    "$1" --window </dev/null & pid=$!
    id=$(xdotool search --sync --name "^Quarnelo$" | head -n 1)
    crop() { import -window "$id" -depth 8 -crop 56x16+0+48 +repage rgb:- 2>/dev/null | md5sum; }
    sleep 1
    progress=$(crop)
    while sleep 0.05; do
      [[ $(crop) != "$progress" ]] && break
      kill -0 $pid 2>/dev/null || break
    done
    end=$(date +%s.%N)
    peak=$(awk "/VmHWM/ {print \$2}" /proc/$pid/status)
    xdotool key --window "$id" space >/dev/null 2>&1; sleep 0.3
    xdotool key --window "$id" space >/dev/null 2>&1 || kill $pid
    wait $pid || true
    echo "$(echo "$end - $start" | bc -l) $peak"
  ' _ "$bin/quarnelo"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
printf '%-5s %12s %12s %8s %14s %14s\n' pair "sweep s" "reference s" ratio "sweep KiB" "reference KiB"
: >"$scratch/ratios"; : >"$scratch/sweeps"; : >"$scratch/refs"; : >"$scratch/rss_sweep"; : >"$scratch/rss_ref"
for ((i = 1; i <= pairs; i++)); do
  if ((i % 2)); then
    read -r s s_rss < <(run_headless); read -r r r_rss < <(run_reference)
  else
    read -r r r_rss < <(run_reference); read -r s s_rss < <(run_headless)
  fi
  ratio=$(echo "$s / $r" | bc -l)
  printf '%-5s %12.3f %12.3f %8.3f %14s %14s\n' "$i" "$s" "$r" "$ratio" "$s_rss" "$r_rss"
  echo "$ratio" >>"$scratch/ratios"; echo "$s" >>"$scratch/sweeps"; echo "$r" >>"$scratch/refs"
  echo "$s_rss" >>"$scratch/rss_sweep"; echo "$r_rss" >>"$scratch/rss_ref"
done
printf 'median %11.3f %12.3f %8.3f %14s %14s\n' "$(median <"$scratch/sweeps")" "$(median <"$scratch/refs")" \
  "$(median <"$scratch/ratios")" "$(sort -n "$scratch/rss_sweep" | tail -1)" "$(sort -n "$scratch/rss_ref" | tail -1)"
echo "(ratio: median of the pairs' ratios; memory columns: peak resident set, the median row the largest)"

if ((window)); then
  echo
  echo "Window under Xvfb (sweep timed from outside, start-up included):"
  : >"$scratch/wratios"
  for ((i = 1; i <= pairs; i++)); do
    read -r w w_rss < <(run_window); read -r r r_rss < <(run_reference)
    ratio=$(echo "$w / $r" | bc -l)
    printf '%-5s %12.3f %12.3f %8.3f %14s\n' "$i" "$w" "$r" "$ratio" "$w_rss"
    echo "$ratio" >>"$scratch/wratios"
  done
  echo "median window ratio: $(median <"$scratch/wratios")"
fi

if ((micro)); then
  echo
  "$bin/runtime_bench" --benchmark_min_time=0.2
  "$bin/picture_bench" --benchmark_min_time=0.2
fi
