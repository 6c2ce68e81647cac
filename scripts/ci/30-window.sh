#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window's desktop habits outside the test suite: asking for the window
# where no display opens fails in one line, and an install brings the
# executable, the menu entry, the icon, the metainfo and the man page.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/default
binary=$build/bin/quarnelo

set +e
message=$(env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --window </dev/null 2>&1 >/dev/null)
status=$?
set -e
if [[ $status -eq 0 || $(wc -l <<<"$message") -ne 1 || $message != *display* ]]; then
  echo "--window without a display: status $status, message: $message" >&2
  exit 1
fi

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/quarnelo share/applications/quarnelo.desktop share/man/man1/quarnelo.1 \
  share/icons/hicolor/scalable/apps/quarnelo.svg share/metainfo/org.quarnelo.quarnelo.metainfo.xml; do
  [[ -s $prefix/$file ]] || { echo "cmake --install did not install $file" >&2; exit 1; }
done
grep -qF -- '\-\-window' "$prefix/share/man/man1/quarnelo.1"
"$prefix/bin/quarnelo" --version
