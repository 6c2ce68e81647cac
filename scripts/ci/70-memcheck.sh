#!/usr/bin/env bash
# One full headless run under valgrind's memcheck (about ten minutes).
set -euo pipefail
exec "$(dirname "$0")/../memcheck.sh"
