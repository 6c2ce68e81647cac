#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a preset's tests, under a private X server where there is no display,
# so the window tests see a real one.
set -euo pipefail
preset=${1:-default}
shift || true
cd "$(dirname "$0")/.."
if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" ctest --preset "$preset" "$@"
fi
exec ctest --preset "$preset" "$@"
