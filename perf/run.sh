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
targets=(quarnelo reference_loop runtime_bench picture_bench)
((window)) && targets+=(window_result)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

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
# The window shows the result only on screen: window_result reads it back
# from the X server, so the figure is the program's own, as headless.
run_window() {
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
    "$1" --window </dev/null & pid=$!
    result=$("$2" 600) || { kill $pid; exit 1; }
    peak=$(awk "/VmHWM/ {print \$2}" /proc/$pid/status)
    id=$(xdotool search --name "^Quarnelo$" | head -n 1)
    xdotool key --window "$id" space >/dev/null 2>&1; sleep 0.3
    xdotool key --window "$id" space >/dev/null 2>&1 || kill $pid 2>/dev/null || true
    wait $pid || true
    echo "$result $peak"
  ' _ "$bin/quarnelo" "$bin/window_result"
}

# Where the innermost loop of a binary's sweep sits: in one 64-byte line, or two.
loop_placement() {
  objdump -d --no-show-raw-insn "$1" | awk '
    function hex(s,   i, n) { n = 0; s = tolower(s)
      for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return n }
    /^[0-9a-f]+ <.*sweep.*>:$/ { inside = ($2 !~ /cold/); next }
    /^$/ { inside = 0 }
    inside && /^ *[0-9a-f]+:/ {
      at = hex(substr($1, 1, length($1) - 1))
      if (want_end) { end = at; want_end = 0 }
      if ($2 ~ /^j/ && $3 ~ /^[0-9a-f]+$/) {
        to = hex($3)
        if (to < at && (!best || at - to < best)) { best = at - to; start = to; want_end = 1 }
      }
    }
    END {
      if (!best) { print "innermost sweep loop: not found"; exit }
      printf "innermost sweep loop: %x-%x, %d bytes, %s\n", start, end - 1, end - start,
             (int(start / 64) == int((end - 1) / 64)) ? "in one 64-byte line" : "across two 64-byte lines (expect it slower)"
    }'
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
echo "quarnelo: $(loop_placement "$bin/quarnelo")"
echo "reference: $(loop_placement "$bin/reference_loop")"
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
  echo "Window open under Xvfb (the result read back from the window):"
  printf '%-5s %12s %12s %8s %14s\n' pair "window s" "reference s" ratio "window KiB"
  : >"$scratch/wratios"
  for ((i = 1; i <= pairs; i++)); do
    if ((i % 2)); then
      read -r w w_rss < <(run_window); read -r r r_rss < <(run_reference)
    else
      read -r r r_rss < <(run_reference); read -r w w_rss < <(run_window)
    fi
    [[ -n $w ]] || { echo "no result read from the window" >&2; exit 1; }
    ratio=$(echo "$w / $r" | bc -l)
    printf '%-5s %12.3f %12.3f %8.3f %14s\n' "$i" "$w" "$r" "$ratio" "$w_rss"
    echo "$ratio" >>"$scratch/wratios"
  done
  printf 'median window ratio: %.3f\n' "$(median <"$scratch/wratios")"
fi

if ((micro)); then
  echo
  "$bin/runtime_bench" --benchmark_min_time=0.2
  "$bin/picture_bench" --benchmark_min_time=0.2
fi
