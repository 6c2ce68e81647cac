#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One full headless run under valgrind's memcheck (minutes).
set -euo pipefail
exec "$(dirname "$0")/../memcheck.sh" --no-origins
