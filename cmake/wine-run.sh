#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a Windows program under wine with logging off: wine64 by default, the
# 32-bit loader when QUARNELO_WINE names it. WINEPREFIX defaults to one inside
# build/windows-x64 (made on first use, ~1 min).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/windows-x64/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=${QUARNELO_WINE:-/usr/lib/wine/wine64}
if [[ ! -x $wine ]]; then
  if [[ $wine == */wine64 ]]; then
    echo "wine-run.sh: $wine is missing: install Debian's wine64" >&2
  else
    echo "wine-run.sh: $wine is missing: install Debian's wine32:i386" \
      "(after dpkg --add-architecture i386), on a machine that runs 32-bit programs" >&2
  fi
  exit 127
fi
exec "$wine" "$@"
