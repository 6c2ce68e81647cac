#!/usr/bin/env bash
# Runs a 64-bit Windows program under wine64 with logging off. WINEPREFIX
# defaults to one inside build/windows-x64 (made on first use, ~1 min).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/windows-x64/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=${QUARNELO_WINE:-/usr/lib/wine/wine64}
if [[ ! -x $wine ]]; then
  echo "wine-run.sh: $wine is missing: install Debian's wine64" >&2
  exit 127
fi
exec "$wine" "$@"
