#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One full headless run under valgrind's memcheck (about ten minutes).
set -euo pipefail
exec "$(dirname "$0")/../memcheck.sh"
