#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the pictures in docs/ from a real run in the window on a private Xvfb
# server: an animation of the sweep (docs/sweep.gif), the finished page 1:1
# (docs/screenshot.png) and at scale 2 (docs/screenshot-scale2.png).
#
#   scripts/make-pictures.sh [QUARNELO]     default: build/default/bin/quarnelo
#
# Needs xvfb, xdotool and imagemagick (import, convert). Takes two runs of the
# benchmark, about as long as two sweeps.
set -euo pipefail
cd "$(dirname "$0")/.."

quarnelo=$(realpath "${1:-build/default/bin/quarnelo}")
[[ -x $quarnelo ]] || { echo "make-pictures.sh: $quarnelo is not built (cmake --build --preset default)" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "make-pictures.sh: $tool is missing" >&2; exit 1; }
done
frames=${QUARNELO_GIF_FRAMES:-10}  # one every half second of the sweep

work=$(mktemp -d)
xvfb_pid=""
quarnelo_pid=""
cleanup() {
  [[ -n $quarnelo_pid ]] && kill "$quarnelo_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A server of our own, on the display number it picks itself.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { echo "make-pictures.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

# A screenshot of window $1 into $2. import waits for a mouse click when the
# window has gone: not for ever.
shoot() {
  if ! kill -0 "$quarnelo_pid" 2>/dev/null; then
    local status=0
    wait "$quarnelo_pid" || status=$?
    echo "make-pictures.sh: quarnelo ended early, status $status" >&2
    cat "$work/err" >&2
    exit 1
  fi
  timeout 20 import -window "$@"
}

# Starts a run with the given options; sets $id to its window.
start() {
  "$quarnelo" --window "$@" </dev/null 2>"$work/err" &
  quarnelo_pid=$!
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name '^Quarnelo$' 2>/dev/null | head -1 || true)
    [[ -n $id ]] && return 0
    sleep 0.1
  done
  echo "make-pictures.sh: no window appeared" >&2
  cat "$work/err" >&2
  exit 1
}

# Waits until rows 5-23 hold one steady light grey: the sweep has ended.
# $1: the factor the window shows the page at.
wait_for_result() {
  local f=$1 steady=0
  for _ in $(seq 1800); do
    shoot "$id" "$work/look.png" || true
    if [[ $(convert "$work/look.png" -crop "$((640 * f))x$((304 * f))+0+$((64 * f))" +repage -format '%k %[hex:p{0,0}]' info: 2>/dev/null) == "1 AAAAAA" ]]; then
      steady=$((steady + 1))
      ((steady >= 3)) && { sleep 0.3; return 0; }
    else
      steady=0
    fi
    sleep 0.5
  done
  echo "make-pictures.sh: the sweep did not end" >&2
  exit 1
}

# Two keys: the end prompt, the end. Typed through the server's keyboard:
# a key sent to a window that goes on the press would never be released, and
# its repeats would reach the next run.
finish() {
  xdotool windowfocus --sync "$id" key space >/dev/null 2>&1 || true
  sleep 0.5
  xdotool windowfocus --sync "$id" key space >/dev/null 2>&1 || true
  wait "$quarnelo_pid" || true
  quarnelo_pid=""
}

echo "--- the sweep, $frames frames, then the finished page"
start
# The sweep's first frames, once its progress shows.
for _ in $(seq 200); do
  shoot "$id" "$work/look.png" || true
  [[ $(convert "$work/look.png" -crop 640x304+0+64 +repage -format '%k' info: 2>/dev/null || echo 1) -gt 1 ]] && break
  sleep 0.1
done
for i in $(seq -w 1 "$frames"); do
  shoot "$id" "$work/frame$i.png"
  sleep 0.5
done
wait_for_result 1
shoot "$id" "$work/final.png"
finish
# Each frame a palette of its own sixteen colours: no dithering, sharp glyphs.
convert -delay 50 -loop 0 "$work"/frame*.png -delay 300 "$work/final.png" +dither -layers Optimize docs/sweep.gif
convert "$work/final.png" -strip docs/screenshot.png

echo "--- the finished page at scale 2"
start --scale 2
wait_for_result 2
shoot "$id" "$work/final2.png"
finish
convert "$work/final2.png" -strip docs/screenshot-scale2.png

ls -l docs/sweep.gif docs/screenshot.png docs/screenshot-scale2.png
