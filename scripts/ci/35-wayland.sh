#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window on a Wayland desktop with no X at all, under load: 20 closes
# from the compositor at random moments of the benchmark, on two cores with
# two busy loops beside it (the test starts them), each ending with status 0.
# The rest of the Wayland tests run in the suite (./quarnelo.sh test).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh sway grim wtype jq imagemagick
build=build/default
[[ -x $build/bin/wayland_window_tests ]] || cmake --build --preset default -j "$(nproc)"
start=$SECONDS
QUARNELO_WAYLAND_CLOSES=20 taskset -c 0,1 "$build/bin/wayland_window_tests" \
  --gtest_filter='wayland_window.closes_at_random_moments_all_end_with_status_0'
echo "35-wayland: $((SECONDS - start)) s"
