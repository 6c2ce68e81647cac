#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the headless benchmark and the bare reference loop side by side for
# each compiler's build, alternating which goes first, with the core's clock
# rate measured (a chain of dependent adds, perf/bounds --clock) just before
# each run. Prints each run's sweep time and cycles per byte, the ratio to the
# reference, the medians with their spread, Clang's sweep against GCC's, each
# one's peak memory; then the sweep's bounds (perf/bounds) and, briefly, the
# micro benchmarks.
#
#   perf/run.sh [--pairs N] [--compilers "gcc clang gcc-k8"] [--window] [--scale N]
#               [--no-bounds] [--no-micro] [--build-dir DIR]
#   perf/run.sh --static [--compilers ...] [--build-dir DIR]
#
# --window also times the first compiler's build in its window under a
# private X server (needs the SDL2 front end, xvfb-run and xdotool), with a
# headless run beside the windows in each pair, and the window's cycles per
# byte over that headless run's, pair by pair; --scale
# "N..." opens that window at each factor N in turn in every pair (on a
# 2048x1280 screen, whatever N), and compares the later ones with the first.
# --static runs nothing: it prints the innermost loop of each built program
# (the x86-64 builds of each compiler and, where their cross compilers are
# installed, the i686 and x86-64 Windows builds).
# The GCC build lives in DIR (build/perf), each other compiler's in DIR-NAME,
# the Windows builds for --static in the presets' own build directories where
# they are configured (only the program is built there), else in
# DIR-windows-i686 and DIR-windows-x64.
set -euo pipefail
cd "$(dirname "$0")/.."

pairs=5
window=0
micro=1
bounds=1
static=0
compilers="gcc clang"
build=build/perf
scale=1
usage="usage: $0 [--pairs N] [--compilers \"gcc clang\"] [--window] [--scale N] [--no-bounds] [--no-micro] [--static] [--build-dir DIR]"
while (($#)); do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --compilers) compilers=$2; shift 2 ;;
    --window) window=1; shift ;;
    --scale) scale=$2; shift 2 ;;
    --no-bounds) bounds=0; shift ;;
    --no-micro) micro=0; shift ;;
    --static) static=1; shift ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[[ $pairs =~ ^[0-9]+$ ]] && ((pairs >= 1)) || { echo "--pairs must be a whole number, at least 1" >&2; exit 2; }
[[ $scale =~ ^[1-3]( [1-3])*$ ]] || { echo "--scale takes factors 1 to 3, e.g. \"1 3\" (the window must fit 2048x1280)" >&2; exit 2; }

bytes=7782400000  # 10000 passes x 256 values x 3040 offsets
declare -A cxx=([gcc]=g++ [clang]=clang++ [clang-16]=clang++-16)
declare -A label=([gcc]=GCC [clang]=Clang [clang-16]="Clang 16")
# NAME-kN: that compiler's build with N offsets per loop test in the sweep's
# innermost loop (QUARNELO_SWEEP_GROUP), timed beside the others.
declare -A group=()
read -r -a names <<<"$compilers"
((${#names[@]})) || { echo "--compilers names no compiler" >&2; exit 2; }
for name in "${names[@]}"; do
  if [[ $name =~ ^(.+)-k([1-9][0-9]?)$ && -n ${cxx[${BASH_REMATCH[1]}]:-} ]]; then
    cxx[$name]=${cxx[${BASH_REMATCH[1]}]}
    label[$name]="${label[${BASH_REMATCH[1]}]} K=${BASH_REMATCH[2]}"
    group[$name]=${BASH_REMATCH[2]}
  fi
  [[ -n ${cxx[$name]:-} ]] || { echo "unknown compiler '$name' (known: ${!cxx[*]})" >&2; exit 2; }
  command -v "${cxx[$name]}" >/dev/null || { echo "${cxx[$name]} is not installed (perf/run.sh --compilers selects others)" >&2; exit 1; }
done
build_dir() { if [[ $1 == gcc ]]; then echo "$build"; else echo "$build-$1"; fi; }

# Same flags for quarnelo and the reference: one build, one configuration.
# Extra configure options (e.g. -DQUARNELO_SDL2=OFF) may come in QUARNELO_PERF_CMAKE_ARGS.
# A fresh build directory gets no tests (they are not needed here); one that
# exists keeps its own choices, its compiler included.
configure_and_build() {
  local dir fresh=()
  dir=$(build_dir "$1")
  [[ -f $dir/CMakeCache.txt ]] || fresh=(-DQUARNELO_TESTS=OFF -DCMAKE_CXX_COMPILER="${cxx[$1]}")
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNELO_PERF=ON "${fresh[@]}" \
    -DQUARNELO_SWEEP_GROUP="${group[$1]:-1}" \
    ${QUARNELO_PERF_CMAKE_ARGS:-} >/dev/null
  local targets=(quarnelo reference_loop bounds)
  ((static)) || targets+=(runtime_bench picture_bench)
  ((window)) && [[ $1 == "${names[0]}" ]] && targets+=(window_result)
  cmake --build "$dir" -j "${QUARNELO_JOBS:-$(nproc)}" --target "${targets[@]}" >/dev/null
}
for name in "${names[@]}"; do configure_and_build "$name"; done

# The innermost loop of a program's sweep (the shortest backward jump in the
# function sweep, or the reference loop's, that spans a byte store): where it
# sits, its length and, per byte (one byte store each), its instructions, branches
# and memory operations; and whether every memory operand is addressed through
# registers alone (no stack slot, no absolute or instruction-relative address).
loop_static() {
  objdump -d --no-show-raw-insn "$1" | awk '
    function hex(s,   i, n) { n = 0; s = tolower(s); sub(/^0x/, "", s)
      for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return n }
    # The function itself, mangled or not, but not its cold part or the event path.
    /^[0-9a-f]+ <.*>:$/ { inside = ($2 ~ /5sweepE/ && $2 !~ /cold/); next }
    /^$/ { inside = 0 }
    inside && /^ *[0-9a-f]+:\t/ {
      split($0, f, "\t"); text = f[2]; sub(/ *#.*/, "", text); sub(/ *<.*/, "", text)
      op = text; sub(/ .*/, "", op); args = text; sub(/^[^ ]* */, "", args)
      n++; at[n] = hex(substr($1, 1, length($1) - 1)); name[n] = substr($1, 1, length($1) - 1)
      code[n] = op; operands[n] = args
      # AT&T syntax: a memory operand has parentheses or is a bare address; the destination is last.
      last = args; sub(/.*,/, "", last)
      memory[n] = (op !~ /^(lea|nop|j|call)/ && (args ~ /\(/ || args ~ /(^|,)(0x)?[0-9a-f]+(,|$)/))
      # A byte store: from a byte register (or an immediate byte) to memory; spills are wider.
      store[n] = memory[n] && (op == "movb" || (op == "mov" && args ~ /^%([a-d]l|[sd]il|bpl|r[0-9]+b),/)) \
                 && (last ~ /\)$/ || last ~ /^(0x)?[0-9a-f]+$/)
      if (op ~ /^j/ && args ~ /^[0-9a-f]+$/) target[n] = hex(args); else target[n] = -1
    }
    END {
      best = 0
      for (j = 1; j <= n; j++) {
        if (target[j] < 0 || target[j] >= at[j] || (best && at[j] - target[j] >= best)) continue
        stores = 0
        for (i = j; i >= 1 && at[i] >= target[j]; i--) stores += store[i]
        if (stores) { best = at[j] - target[j]; back = j; per = stores }
      }
      if (!best) { print "innermost sweep loop: not found"; exit }
      first = back; while (first > 1 && at[first - 1] >= target[back]) first--
      size = at[back + 1] - at[first]; insns = branches = mem = 0; loose = ""
      for (i = first; i <= back; i++) {
        if (code[i] ~ /^(nop|cs|ds|data16)/) continue
        insns++; branches += (code[i] ~ /^j/); mem += memory[i]
        if (memory[i] && (operands[i] ~ /%[er]?sp|%rip/ || operands[i] ~ /(^|,)(0x)?[0-9a-f]+(,|$)/))
          loose = loose " \"" code[i] " " operands[i] "\""
      }
      printf "%s-%s, %d bytes, %s; per byte (%d a turn): %.2f instructions, %.2f branches, %.2f memory operations; %s\n",
        name[first], name[back], size,
        (int(at[first] / 64) == int((at[first] + size - 1) / 64)) ? "in one 64-byte line" : "across two 64-byte lines (expect it slower)",
        per, insns / per, branches / per, mem / per,
        loose == "" ? "every address in registers" : "not through registers alone:" loose
    }'
}

if ((static)); then
  echo "Innermost sweep loops, $(date -u +%F), objdump $(objdump --version | awk '{print $NF; exit}'):"
  for name in "${names[@]}"; do
    dir=$(build_dir "$name")
    echo "x86-64 ${label[$name]} ($("${cxx[$name]}" -dumpversion)):"
    echo "  quarnelo:  $(loop_static "$dir/bin/quarnelo")"
    echo "  reference: $(loop_static "$dir/bin/reference_loop")"
  done
  for preset in windows-i686 windows-x64; do
    compiler=$([[ $preset == windows-i686 ]] && echo i686-w64-mingw32-g++ || echo x86_64-w64-mingw32-g++)
    if ! command -v "$compiler" >/dev/null; then
      echo "$preset: not built ($compiler is not installed)"
      continue
    fi
    # The preset's own build, as it is configured (its tests kept), where
    # there is one: the program that is tested and released. Else a build
    # directory of its own, without the tests.
    dir=build/$preset
    if [[ ! -f $dir/CMakeCache.txt ]]; then
      dir=$build-$preset
      cmake --preset "$preset" -B "$dir" -DQUARNELO_TESTS=OFF >/dev/null
    fi
    cmake --build "$dir" -j "${QUARNELO_JOBS:-$(nproc)}" --target quarnelo >/dev/null
    echo "$preset ($("$compiler" -dumpversion)):"
    echo "  quarnelo:  $(loop_static "$dir/bin/quarnelo.exe")"
  done
  exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Each prints "<seconds> <peak KiB> <clock GHz> <processor seconds>" for one
# run of its kind: its own figure, and the processor time of the whole
# process (user and system; start-up and the runtime's other threads
# included), which on a busy machine does not count the time it waited.
clock_now() { "$1/bounds" --clock | awk '/^Clock:/ {print $2}'; }
run_headless() {
  local ghz result
  ghz=$(clock_now "$1")
  /usr/bin/time -f '%M %U %S' -o "$scratch/rss" "$1/quarnelo" --headless </dev/null >"$scratch/out"
  result=$(awk '/^Result:/ {print $2; exit}' "$scratch/out")
  [[ -n $result ]] || { echo "no Result: line in the benchmark's output" >&2; exit 1; }
  echo "$result $ghz $(awk '{print $1, $2 + $3}' "$scratch/rss")"
}
run_reference() {
  local ghz result
  ghz=$(clock_now "$1")
  /usr/bin/time -f '%M %U %S' -o "$scratch/rss" "$1/reference_loop" >"$scratch/out"
  result=$(awk '/^Loop:/ {print $2}' "$scratch/out")
  [[ -n $result ]] || { echo "no Loop: line in the reference loop's output" >&2; exit 1; }
  echo "$result $ghz $(awk '{print $1, $2 + $3}' "$scratch/rss")"
}
# The window shows the result only on screen: window_result reads it back
# from the X server, so the figure is the program's own, as headless.
run_window() {
  local ghz
  ghz=$(clock_now "$1")
  xvfb-run -a -s "-screen 0 2048x1280x24 -noreset" bash -c '
    "$1" --window --scale "$3" </dev/null & pid=$!
    result=$("$2" 600) || { kill $pid; exit 1; }
    peak=$(awk "/VmHWM/ {print \$2}" /proc/$pid/status)
    id=$(xdotool search --name "^Quarnelo$" | head -n 1)
    xdotool key --window "$id" space >/dev/null 2>&1; sleep 0.3
    xdotool key --window "$id" space >/dev/null 2>&1 || kill $pid 2>/dev/null || true
    wait $pid || true
    echo "$result $peak"
  ' _ "$1/quarnelo" "$1/window_result" "$2" | sed "s/ / $ghz /"
}

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
cycles() { calc "$1 * $2 * 1e9 / $bytes"; }  # seconds, GHz
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
spread() { sort -g "$1" | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.3f-%.3f", lo, hi}'; }

echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)" \
  "(family $(awk -F': ' '/cpu family/ {print $2; exit}' /proc/cpuinfo), model $(awk -F': ' '/^model\t/ {print $2; exit}' /proc/cpuinfo)), $(date -u '+%F %H:%M') UTC"
for name in "${names[@]}"; do
  bin=$(build_dir "$name")/bin
  echo "${label[$name]} ($("${cxx[$name]}" -dumpversion)): quarnelo's innermost loop: $(loop_static "$bin/quarnelo")"
  echo "${label[$name]}: the reference's: $(loop_static "$bin/reference_loop")"
done
echo
printf '%-5s %-8s %8s %9s %9s %8s %9s %9s %7s %7s %10s %9s\n' pair build "sweep s" "sweep c/B" "(cpu c/B)" "ref s" "ref c/B" "(cpu c/B)" \
  ratio GHz "sweep KiB" "ref KiB"
for ((i = 1; i <= pairs; i++)); do
  for name in "${names[@]}"; do
    bin=$(build_dir "$name")/bin
    if ((i % 2)); then
      read -r s s_ghz s_rss s_cpu < <(run_headless "$bin"); read -r r r_ghz r_rss r_cpu < <(run_reference "$bin")
    else
      read -r r r_ghz r_rss r_cpu < <(run_reference "$bin"); read -r s s_ghz s_rss s_cpu < <(run_headless "$bin")
    fi
    s_cb=$(cycles "$s" "$s_ghz"); r_cb=$(cycles "$r" "$r_ghz"); ratio=$(calc "$s / $r")
    s_ccb=$(cycles "$s_cpu" "$s_ghz"); r_ccb=$(cycles "$r_cpu" "$r_ghz")
    printf '%-5s %-8s %8.3f %9.3f %9.3f %8.3f %9.3f %9.3f %7.3f %7.3f %10s %9s\n' "$i" "$name" "$s" "$s_cb" "$s_ccb" \
      "$r" "$r_cb" "$r_ccb" "$ratio" "$s_ghz" "$s_rss" "$r_rss"
    echo "$s_cb" >>"$scratch/$name.sweep_cb"; echo "$r_cb" >>"$scratch/$name.ref_cb"
    echo "$s_ccb" >>"$scratch/$name.sweep_ccb"; echo "$r_ccb" >>"$scratch/$name.ref_ccb"
    echo "$ratio" >>"$scratch/$name.ratio"; echo "$s" >>"$scratch/$name.sweep_s"
    echo "$s_rss" >>"$scratch/$name.rss_sweep"; echo "$r_rss" >>"$scratch/$name.rss_ref"
  done
  if ((${#names[@]} > 1)); then
    first=$(tail -1 "$scratch/${names[0]}.sweep_cb"); first_cpu=$(tail -1 "$scratch/${names[0]}.sweep_ccb")
    for name in "${names[@]:1}"; do
      echo "$(calc "$(tail -1 "$scratch/$name.sweep_cb") / $first")" >>"$scratch/$name.against_first"
      echo "$(calc "$(tail -1 "$scratch/$name.sweep_ccb") / $first_cpu")" >>"$scratch/$name.against_first_cpu"
    done
  fi
done
echo
printf '%-8s %22s %22s %22s %22s %22s %10s %9s\n' median "sweep c/B (spread)" "sweep cpu c/B" "reference c/B" \
  "reference cpu c/B" "ratio" "sweep KiB" "ref KiB"
for name in "${names[@]}"; do
  printf '%-8s %22s %22s %22s %22s %22s %10s %9s\n' "$name" \
    "$(printf '%.3f' "$(median <"$scratch/$name.sweep_cb")") ($(spread "$scratch/$name.sweep_cb"))" \
    "$(printf '%.3f' "$(median <"$scratch/$name.sweep_ccb")") ($(spread "$scratch/$name.sweep_ccb"))" \
    "$(printf '%.3f' "$(median <"$scratch/$name.ref_cb")") ($(spread "$scratch/$name.ref_cb"))" \
    "$(printf '%.3f' "$(median <"$scratch/$name.ref_ccb")") ($(spread "$scratch/$name.ref_ccb"))" \
    "$(printf '%.3f' "$(median <"$scratch/$name.ratio")") ($(spread "$scratch/$name.ratio"))" \
    "$(sort -n "$scratch/$name.rss_sweep" | tail -1)" "$(sort -n "$scratch/$name.rss_ref" | tail -1)"
done
for name in "${names[@]:1}"; do
  printf '%s sweep / %s sweep, in cycles per byte: median %.3f (pairs %s); in processor time %.3f (%s)\n' \
    "${label[$name]}" "${label[${names[0]}]}" \
    "$(median <"$scratch/$name.against_first")" "$(spread "$scratch/$name.against_first")" \
    "$(median <"$scratch/$name.against_first_cpu")" "$(spread "$scratch/$name.against_first_cpu")"
done
echo "(c/B: cycles per byte, the run's own seconds times the clock rate measured just before it, over $bytes bytes;"
echo " cpu c/B: the same from the process's processor time; ratio: sweep / reference, own seconds, per pair;"
echo " memory: peak resident set, the largest of the runs)"

if ((window)); then
  bin=$(build_dir "${names[0]}")/bin
  read -r -a scale_list <<<"$scale"
  echo
  echo "Window open under Xvfb at scale ${scale_list[*]}, ${label[${names[0]}]} build (the result read back from the window):"
  printf '%-5s %5s %10s %10s %12s %10s %8s %10s %12s\n' pair scale "window s" "window c/B" "headless c/B" "ref c/B" ratio "÷ headless" "window KiB"
  for ((i = 1; i <= pairs; i++)); do
    # A headless run of its own in every pair, next to the windows, so that
    # a change of the host's load between pairs falls on both alike. Odd
    # pairs: the scales in order, headless, then the reference; even ones
    # the reverse.
    order=("${scale_list[@]}")
    if ! ((i % 2)); then
      read -r r r_ghz r_rss r_cpu < <(run_reference "$bin")
      read -r h h_ghz h_rss h_cpu < <(run_headless "$bin")
      order=(); for ((k = ${#scale_list[@]} - 1; k >= 0; k--)); do order+=("${scale_list[k]}"); done
    fi
    for s in "${order[@]}"; do
      read -r w w_ghz w_rss < <(run_window "$bin" "$s")
      [[ -n ${w:-} ]] || { echo "no result read from the window" >&2; exit 1; }
      echo "$w $w_ghz $w_rss" >"$scratch/run.$s"
    done
    if ((i % 2)); then
      read -r h h_ghz h_rss h_cpu < <(run_headless "$bin")
      read -r r r_ghz r_rss r_cpu < <(run_reference "$bin")
    fi
    r_cb=$(cycles "$r" "$r_ghz"); h_cb=$(cycles "$h" "$h_ghz")
    echo "$h_cb" >>"$scratch/h_cb"
    for s in "${scale_list[@]}"; do
      read -r w w_ghz w_rss <"$scratch/run.$s"
      w_cb=$(cycles "$w" "$w_ghz"); ratio=$(calc "$w / $r"); to_headless=$(calc "$w_cb / $h_cb")
      printf '%-5s %5s %10.3f %10.3f %12.3f %10.3f %8.3f %10.3f %12s\n' "$i" "$s" "$w" "$w_cb" "$h_cb" "$r_cb" "$ratio" \
        "$to_headless" "$w_rss"
      echo "$ratio" >>"$scratch/wratios.$s"; echo "$w_cb" >>"$scratch/w_cb.$s"; echo "$to_headless" >>"$scratch/w_h.$s"
    done
    for s in "${scale_list[@]:1}"; do
      echo "$(calc "$(tail -1 "$scratch/w_cb.$s") / $(tail -1 "$scratch/w_cb.${scale_list[0]}")")" >>"$scratch/against.$s"
    done
  done
  for s in "${scale_list[@]}"; do
    printf 'median window at scale %s: %.3f cycles/byte (%s), fastest %.3f; ratio to the reference %.3f (%s)\n' "$s" \
      "$(median <"$scratch/w_cb.$s")" "$(spread "$scratch/w_cb.$s")" "$(sort -g "$scratch/w_cb.$s" | head -1)" \
      "$(median <"$scratch/wratios.$s")" "$(spread "$scratch/wratios.$s")"
    printf 'window at scale %s / headless in the same pair, in cycles per byte: median %.3f (%s)\n' "$s" \
      "$(median <"$scratch/w_h.$s")" "$(spread "$scratch/w_h.$s")"
  done
  for s in "${scale_list[@]:1}"; do
    printf 'window at scale %s / at scale %s, per pair: median %.3f (%s)\n' "$s" "${scale_list[0]}" \
      "$(median <"$scratch/against.$s")" "$(spread "$scratch/against.$s")"
  done
  printf 'headless sweep beside the windows: %.3f cycles/byte (%s)\n' "$(median <"$scratch/h_cb")" "$(spread "$scratch/h_cb")"
fi

if ((bounds)); then
  for name in "${names[@]}"; do
    echo
    echo "Bounds, ${label[$name]} build (perf/bounds: the sweep's loop nest with parts of its work):"
    "$(build_dir "$name")/bin/bounds"
  done
fi

if ((micro)); then
  bin=$(build_dir "${names[0]}")/bin
  echo
  "$bin/runtime_bench" --benchmark_min_time=0.2
  "$bin/picture_bench" --benchmark_min_time=0.2
fi
