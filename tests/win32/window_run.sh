#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows quarnelo.exe under wine on a private Xvfb display, driven by
# xdotool like a user: the window and its title and size, the sweep, the
# result, a key for the end prompt, a key to end (status 0); then a second run
# closed with Alt+F4 during the sweep (status 0), and a third with Ctrl+Break;
# then a short program's failure box answered Yes (the program goes on) and
# No (it ends with status 0); then the short program's page at --scale 2 and
# after a resize to an odd size, and with --scale 3 --fullscreen in and out of
# full screen by Alt+Enter, each screenshot the 1:1 one with every pixel
# repeated, centred in black, exactly; Alt+Enter queues no key, and Alt+F4
# still ends the run.
#
# Usage: window_run.sh QUARNELO_EXE SHORT_PROGRAM_EXE EMULATOR...
# EMULATOR is the command that runs a Windows program (cmake/wine-run.sh with
# its WINEPREFIX). Needs: wine, xvfb, xdotool, imagemagick. Prints the steps.
set -euo pipefail

usage="usage: window_run.sh QUARNELO_EXE SHORT_PROGRAM_EXE EMULATOR..."
exe=$(realpath "${1:?$usage}")
short_exe=$(realpath "${2:?$usage}")
shift 2
[[ $# -gt 0 ]] || { echo "$usage" >&2; exit 2; }
# WINDOW_RUN_WINEPREFIX: a prefix of its own, so a wine server of its own.
# Its first program sets up the desktop, whose size is that of its display:
# a server started by tests beside this one on a smaller display would leave
# no room for the page at 3 times its size.
emulator=()
for word in "$@"; do
  [[ -n ${WINDOW_RUN_WINEPREFIX:-} && $word == WINEPREFIX=* ]] && word=WINEPREFIX=$WINDOW_RUN_WINEPREFIX
  emulator+=("$word")
done
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "window_run.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
quarnelo_pid=""
cleanup() {
  [[ -n $quarnelo_pid ]] && kill "$quarnelo_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' INT TERM

# Every failure shows the program's standard error.
fail() {
  echo "window_run.sh: FAILED: $*" >&2
  if [[ -s $work/err ]]; then
    echo "--- the program's standard error:" >&2
    cat "$work/err" >&2
  fi
  exit 1
}

# A display number of our own in 400-499.
start_display() {
  local number
  for number in $(seq $((400 + $$ % 100)) 499) $(seq 400 499); do
    [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] && continue
    # Room for the page at 3 times its size, 1920x1200.
    Xvfb ":$number" -screen 0 2000x1300x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$number"
    for _ in $(seq 50); do
      xdotool getmouselocation >/dev/null 2>&1 && return 0
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  fail "no Xvfb display could be started"
}

# Waits up to $2 seconds for a visible window named exactly $1; prints its id.
find_window() {
  local name=$1 seconds=$2 id
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    kill -0 "$quarnelo_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A screenshot of window $1 into $2. Given a window that has gone, import says
# so and then waits for a click on one: the time limit makes that a failure.
shoot() {
  timeout 20 import -window "$@"
}

# The window's pixels in a region: "<colour count> <first pixel>".
region() {
  local id=$1 geometry=$2
  shoot "$id" "$work/shot.png" 2>/dev/null || return 1
  convert "$work/shot.png" -crop "$geometry" +repage -format '%k %[hex:p{0,0}]' info:
}

# Starts a program ($exe unless given) with the environment given first and
# the options in $program_args.
program_args=()
start_quarnelo() {
  local program=${1:-$exe}
  shift $(($# > 0 ? 1 : 0))
  env "$@" "${emulator[@]}" "$program" "${program_args[@]}" >"$work/out" 2>"$work/err" &
  quarnelo_pid=$!
}

# Waits up to $2 seconds for the line "phase $1" on the program's stderr.
wait_phase() {
  local phase=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    grep -qx "phase $phase" "$work/err" && return 0
    kill -0 "$quarnelo_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Sets $status to the exit status, waiting at most $1 seconds. Not in a
# subshell: only this shell can wait for its child.
wait_quarnelo() {
  local seconds=$1
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$quarnelo_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$quarnelo_pid" 2>/dev/null && fail "quarnelo.exe did not end within ${seconds} s"
  status=0
  wait "$quarnelo_pid" || status=$?
  quarnelo_pid=""
}

press() {
  local id=$1
  shift
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" || true
  xdotool key --clearmodifiers "$@"
}

start_display
# Rows 5-23 are 16 pixels each from y=64; row 25 is the last 16 pixels.
sweep_area=640x304+0+64
prompt_row=640x16+0+384

echo "--- a full run"
start_quarnelo
id=$(find_window Quarnelo 120) || fail "no window titled Quarnelo appeared"
size=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
[[ $size == 640x400 ]] || fail "the window is $size, not 640x400"
echo "window $id titled Quarnelo, $size"

# The sweep has ended once rows 5-23 hold one steady light grey.
steady=0
for _ in $(seq 900); do
  if [[ $(region "$id" "$sweep_area" || true) == "1 AAAAAA" ]]; then
    steady=$((steady + 1))
    [[ $steady -ge 3 ]] && break
  else
    steady=0
  fi
  kill -0 "$quarnelo_pid" 2>/dev/null || fail "quarnelo.exe ended during the sweep"
  sleep 0.5
done
[[ $steady -ge 3 ]] && echo "the sweep ended" || fail "the sweep did not end within 450 s"
[[ $(region "$id" "$prompt_row") == "1 000000" ]] || fail "row 25 is not blank before the key"

press "$id" space
for _ in $(seq 100); do
  [[ $(region "$id" "$prompt_row" || true) == "1 000000" ]] || break
  sleep 0.1
done
[[ $(region "$id" "$prompt_row") != "1 000000" ]] || fail "no end prompt on row 25 after a key"
echo "the end prompt shows"
shoot "$id" "${QUARNELO_SCREENSHOT:-$work/end.png}" 2>/dev/null || true
press "$id" Return
wait_quarnelo 30
[[ $status == 0 ]] || fail "the run ended with status $status"
echo "ended with status 0"

for keys in alt+F4 ctrl+Pause; do
  echo "--- $keys during the sweep"
  start_quarnelo
  id=$(find_window Quarnelo 120) || fail "no window titled Quarnelo appeared"
  sleep 3
  kill -0 "$quarnelo_pid" 2>/dev/null || fail "quarnelo.exe ended before $keys"
  press "$id" "$keys"
  wait_quarnelo 30
  [[ $status == 0 ]] || fail "$keys ended the run with status $status"
  echo "ended with status 0"
done

for answer in y n; do
  echo "--- a failure box answered $answer"
  start_quarnelo "$short_exe" SHORT_PASSES=1 SHORT_FAIL=1
  wait_phase box 120 || fail "the short program did not reach its failure report"
  box=$(find_window "Unhandled Error #5" 60) || fail "no failure box appeared"
  press "$box" "$answer"
  if [[ $answer == y ]]; then
    wait_phase "key wait" 30 || fail "Yes did not let the program go on"
    id=$(find_window Short 30) || fail "no window titled Short"
    press "$id" space
    wait_phase "end prompt" 30 || fail "no end prompt after a key"
    press "$id" Return
  fi
  wait_quarnelo 30
  [[ $status == 0 ]] || fail "the run answered $answer ended with status $status"
  if [[ $answer == n ]] && grep -qx "phase after box" "$work/err"; then
    fail "the program went on after No"
  fi
  echo "ended with status 0"
done
# Waits up to 60 s for window $1 to show $2 (a picture file) exactly: the
# same size, no pixel different.
shows() {
  local id=$1 expected=$2 what=$3 size differ
  for _ in $(seq 300); do
    if shoot "$id" "$work/scaled.png" 2>/dev/null; then
      differ=$(compare -metric AE "$work/scaled.png" "$expected" null: 2>&1 || true)
      [[ $differ == 0 ]] && { echo "$what: exact"; return 0; }
    fi
    sleep 0.2
  done
  size=$(convert "$work/scaled.png" -format '%wx%h' info: 2>/dev/null || echo "no picture")
  fail "$what: the window shows $size, $differ pixels unlike the 1:1 page repeated"
}

# The 1:1 page $1 times, at $4,$5 in a black area of $2x$3 pixels.
expected_page() {
  convert -size "$2x$3" xc:black \( "$work/one.png" -sample "$(($1 * 100))%" \) -geometry "+$4+$5" \
    -composite -depth 8 "$work/expected.png"
}

# Ends the short program from its key wait.
end_short() {
  press "$1" space
  wait_phase "end prompt" 30 || fail "no end prompt after a key"
  press "$1" Return
  wait_quarnelo 30
  [[ $status == 0 ]] || fail "the run ended with status $status"
}

echo "--- the short program's page 1:1, then at scale 2 and resized"
start_quarnelo "$short_exe" SHORT_PASSES=1
wait_phase "key wait" 120 || fail "the short program did not reach its key wait"
id=$(find_window Short 60) || fail "no window titled Short"
sleep 1  # the last frame painted
shoot "$id" "$work/one.png"
[[ $(convert "$work/one.png" -format '%wx%h' info:) == 640x400 ]] || fail "the 1:1 window is not 640x400"
end_short "$id"

program_args=(--scale 2)
start_quarnelo "$short_exe" SHORT_PASSES=1
wait_phase "key wait" 120 || fail "the short program did not reach its key wait"
id=$(find_window Short 60) || fail "no window titled Short"
expected_page 2 1280 800 0 0
shows "$id" "$work/expected.png" "--scale 2"
# An odd size: the spare pixel right and below.
xdotool windowsize "$id" 1401 1003
expected_page 2 1401 1003 60 101
shows "$id" "$work/expected.png" "resized to 1401x1003"
end_short "$id"

echo "--- --scale 3 --fullscreen, Alt+Enter out and in again, Alt+F4"
program_args=(--scale 3 --fullscreen)
start_quarnelo "$short_exe" SHORT_PASSES=1
wait_phase "key wait" 120 || fail "the short program did not reach its key wait"
id=$(find_window Short 60) || fail "no window titled Short"
expected_page 3 2000 1300 40 50
shows "$id" "$work/expected.png" "--fullscreen"
press "$id" alt+Return
expected_page 3 1920 1200 0 0
shows "$id" "$work/expected.png" "Alt+Enter out of full screen"
press "$id" alt+Return
expected_page 3 2000 1300 40 50
shows "$id" "$work/expected.png" "Alt+Enter into full screen"
sleep 0.5
grep -qx "phase end prompt" "$work/err" && fail "Alt+Enter reached the program as a key"
press "$id" alt+F4
wait_quarnelo 30
[[ $status == 0 ]] || fail "Alt+F4 in full screen ended the run with status $status"
echo "ended with status 0"
program_args=()
echo "window_run.sh: all runs passed"
